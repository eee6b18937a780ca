/*
 * Holds four fixed sentence tables, one English and one each for Italian, Finnish and Catalan, as
 * constexpr arrays of string views with static storage, and returns each one as a span through its
 * own accessor. The trainer picks a table by a voice's language and has the voice speak every
 * sentence in it, in the order listed. The arrays live for the whole run, so a returned span stays
 * valid for as long as a caller keeps it. Many English lines are dense in b, p and m and in
 * rounded vowels, which close or round the lips.
 */
#include "components/syncrt/trainer/TrainingSentences.h"

#include <array>

namespace zo::syncrt {

namespace {

// The declared size must match the number of sentences. More initializers than the size fail to
// compile. Fewer leave value-initialized entries at the end that the span would still hand out.
constexpr std::array<std::string_view, 56> kSentences = {
    "Bob and Pam bought a big map of the moon.",
    "The blue boat floats past the old pier.",
    "Mom made plum jam in the summer.",
    "Put the pot of soup back on the stove.",
    "We will move to a new room soon.",
    "Please pass the butter and the bread.",
    "My brother Paul plays the piano.",
    "Those two boys took the shoes home.",
    "A small mouse ran under the bed.",
    "The cheap chair broke in the church.",
    "She sells sea shells by the shore.",
    "Five fine fish swam in the fountain.",
    "Think about three things this Thursday.",
    "The dog dug a deep hole in the garden.",
    "Keep the cake in the cool kitchen.",
    "Red roses grow along the river road.",
    "Nine men knew nothing of the plan.",
    "Large lakes lie low in the valley.",
    "Open the window and let the air in.",
    "Eat the green beans with a piece of cheese.",
    "Anne sat at the back of the cab.",
    "The baby put a bubble in the tub.",
    "Jump over the puddle, Bobby.",
    "Maybe my mother may come by.",
    "Who knew the blue ruler was true?",
    "Go slowly over the snowy road.",
    "Bring a bowl of warm oatmeal.",
    "Pepper and paprika spice the pumpkin pie.",
    "I bought a boombox for my mum.",
    "The vowels move from ah to ee to oo.",
    "Mark parked the car by the barn.",
    "Smooth pebbles lay on the beach.",
    "Ben combed his beard with a brush.",
    "Pour the milk into the mug, please.",
    "The umpire blew his whistle at noon.",
    "Ships sail out of the port in May.",
    "A map, a mop, a mob, a pub.",
    "Happy people hum a simple tune.",
    "The zoo has a moose and a goose.",
    "Measure the pleasure of the beige room.",
    "Very few voices have a fine vibrato.",
    "Rob wore his woollen robe to bed.",
    "Could you move the boxes upstairs?",
    "The team played ball on the moor.",
    "Bees buzz about the blooming apple trees.",
    "Pam, put the pen back in the box.",
    "Tom told us about his trip to Rome.",
    "Hope is a good thing, maybe the best.",
    "Cool water flows from the spring.",
    "Bubbles popped in the boiling pot.",
    "Sam, your umbrella is in the hall.",
    "Maple syrup makes pancakes better.",
    "Old oaks stood by the open gate.",
    "Use the spoon to stir the stew.",
    "Judge Jones joined the jury in June.",
    "Quick brown foxes jump over lazy dogs.",
};

// Voices of other languages add speakers, and mouths moving through sounds
// that English voices lack; their sentences are spoken in their own tongue.
constexpr std::array<std::string_view, 16> kItalian = {
    "Il babbo mangia la mela rossa.",          "La mamma porta il pane al mercato.",
    "Bruno ama il mare e la montagna.",        "Piove sempre a Milano in primavera.",
    "Paolo beve un bicchiere di vino buono.",  "Oggi il sole brilla sopra la piazza.",
    "Le bambine giocano sul prato verde.",     "Un uomo cammina piano lungo il fiume.",
    "Mio padre compra molti libri vecchi.",    "La pizza con il pomodoro mi piace molto.",
    "Abbiamo parlato a lungo con la maestra.", "Il gatto dorme sotto il tavolo.",
    "Bisogna partire presto domattina.",       "Quando arriva il treno per Bologna?",
    "Ho perso la borsa e il biglietto.",       "Ogni estate andiamo al lago di Como.",
};

// The count is 14 here, not 16 as for Italian and Catalan. Adding or removing a sentence means
// changing the size too.
constexpr std::array<std::string_view, 14> kFinnish = {
    "Minä puhun suomea hyvin.",
    "Isä ostaa maitoa ja leipää kaupasta.",
    "Pieni poika pelaa palloa pihalla.",
    "Tänään on kaunis ja lämmin päivä.",
    "Mummo paistaa pullaa keittiössä.",
    "Me menemme mökille kesällä.",
    "Bussi tulee pian pysäkille.",
    "Opettaja lukee kirjaa oppilaille.",
    "Metsässä kasvaa mustikoita ja puolukoita.",
    "Kissa nukkuu sohvalla koko päivän.",
    "Hän juo kupin kuumaa kahvia.",
    "Lumi peittää maan talvella.",
    "Veneellä voi soutaa järven yli.",
    "Ovatko omenat jo kypsiä puussa?",
};

// Keep the size equal to the 16 entries below. Lines that use apostrophes and accents are kept
// exactly as written, since they are spoken as text.
constexpr std::array<std::string_view, 16> kCatalan = {
    "La mare compra pa i formatge al mercat.",
    "El meu germà viu a prop de la platja.",
    "Bernat menja una poma vermella cada matí.",
    "Avui fa molt bon temps a Barcelona.",
    "Els nens juguen a pilota a la plaça.",
    "Aquest llibre vell és molt bonic.",
    "Ahir vam passejar pel bosc amb la Maria.",
    "El gat dorm tranquil sobre el sofà.",
    "Quan arriba el tren de Girona?",
    "El pare beu cafè amb llet i sucre.",
    "Hem perdut la bossa i el bitllet.",
    "La Montse toca el piano molt bé.",
    "Plou sovint a la muntanya a la primavera.",
    "Voldria un got d'aigua, si us plau.",
    "Les flors del jardí són blanques i blaves.",
    "Bon dia, com estàs? Molt bé, gràcies.",
};

}  // namespace

// The array converts implicitly to a span over all 56 entries. No copy is made, and the order of
// the span is the order of the listing.
std::span<const std::string_view> TrainingSentences() {
    return kSentences;
}

// Spans all 16 Italian entries, which main.cpp uses for every voice whose language is kItalian.
std::span<const std::string_view> ItalianTrainingSentences() {
    return kItalian;
}

// Spans the 14 Finnish entries, which main.cpp gives to voices marked kFinnish.
std::span<const std::string_view> FinnishTrainingSentences() {
    return kFinnish;
}

// Spans the 16 Catalan entries, which main.cpp gives to voices marked kCatalan.
std::span<const std::string_view> CatalanTrainingSentences() {
    return kCatalan;
}

}  // namespace zo::syncrt
