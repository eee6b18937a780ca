/*
 * Defines the resampling kernels as functions of the distance x from a sample, gathers them in one
 * table with their support, flags and optional init and print functions, and finds them by name.
 * The table is built on first use, and building it runs each init function once, so the Mitchell
 * and Kaiser kernels read ready coefficients on every call. A Filter holds one record and may
 * multiply it by a second window kernel stretched over the first one's support; its call operator
 * also returns zero outside that support.
 */
#include "picture/resample/Filter.h"

#include <cmath>
#include <numbers>

namespace zo::resample {
namespace {

constexpr double kPi = std::numbers::pi;

double Point(double x, const FilterParams&) {
    // Half-open, so a sample exactly halfway between two pixels goes to one side only: x = -0.5
    // gives 1, x = 0.5 gives 0.
    return (x >= -0.5 && x < 0.5) ? 1.0 : 0.0;
}

double Triangle(double x, const FilterParams&) {
    const double a = std::fabs(x);
    return a < 1.0 ? 1.0 - a : 0.0;
}

double Quadratic(double x, const FilterParams&) {
    const double a = std::fabs(x);
    if (a < 0.5) {
        // The two pieces meet at |x| = 0.5, where both give 0.5 (0.75 - 0.25, and (-1)^2 / 2).
        return 0.75 - x * x;
    }
    if (a < 1.5) {
        const double t = a - 1.5;
        return t * t / 2.0;
    }
    return 0.0;
}

double CubicBSpline(double x, const FilterParams&) {
    const double a = std::fabs(x);
    if (a < 1.0) {
        // At x = 0 this gives 4/6; at |x| = 1 both pieces give 1/6, so the curve is continuous.
        return (3.0 * a * a * a - 6.0 * x * x + 4.0) / 6.0;
    }
    if (a < 2.0) {
        const double t = 2.0 - a;
        return t * t * t / 6.0;
    }
    return 0.0;
}

double CatmullRom(double x, const FilterParams&) {
    const double a = std::fabs(x);
    if (a < 1.0) {
        // Gives 1 at x = 0 and 0 at |x| = 1 and 2, so the curve passes through the samples
        // themselves.
        return (3.0 * a * a * a - 5.0 * x * x + 2.0) / 2.0;
    }
    if (a < 2.0) {
        return (-a * a * a + 5.0 * x * x - 8.0 * a + 4.0) / 2.0;
    }
    return 0.0;
}

// Coefficients p0, p2, p3, q0, q1, q2, q3 in that order.
double Mitchell(double x, const FilterParams& p) {
    const double a = std::fabs(x);
    const double* k = p.value;
    if (a < 1.0) {
        // x * x equals a * a here. With b = c = 1/3, k[0] = 8/9, the value at x = 0.
        return k[0] + x * x * (k[1] + a * k[2]);
    }
    if (a < 2.0) {
        return k[3] + a * (k[4] + a * (k[5] + a * k[6]));
    }
    return 0.0;
}

// The cubic family is chosen by b and c; b = c = 1/3 is the customary
// compromise between blurring and ringing.
constexpr double kMitchellB = 1.0 / 3.0;
constexpr double kMitchellC = 1.0 / 3.0;

void MitchellInit(FilterParams& p) {
    const double b = kMitchellB;
    const double c = kMitchellC;
    // Filled in the order Mitchell reads them: value[0..2] for |x| < 1, value[3..6] for 1 <= |x| <
    // 2. With b = c = 1/3 the outer piece at a = 2 is 16/9 - 20/3 + 8 - 28/9 = 0.
    p.value[0] = (6.0 - 2.0 * b) / 6.0;
    p.value[1] = (-18.0 + 12.0 * b + 6.0 * c) / 6.0;
    p.value[2] = (12.0 - 9.0 * b - 6.0 * c) / 6.0;
    p.value[3] = (8.0 * b + 24.0 * c) / 6.0;
    p.value[4] = (-12.0 * b - 48.0 * c) / 6.0;
    p.value[5] = (6.0 * b + 30.0 * c) / 6.0;
    p.value[6] = (-b - 6.0 * c) / 6.0;
}

void MitchellPrint(const FilterParams&, std::FILE* out) {
    std::fprintf(out, "b=%g c=%g", kMitchellB, kMitchellC);
}

double Gaussian(double x, const FilterParams&) {
    return std::exp(-2.0 * x * x) * std::sqrt(2.0 / kPi);
}

double Sinc(double x, const FilterParams&) {
    // sin(pi x) / (pi x) has no value at 0; its limit there is 1.
    if (x == 0.0) {
        return 1.0;
    }
    return std::sin(kPi * x) / (kPi * x);
}

double Bessel(double x, const FilterParams&) {
    const double a = std::fabs(x);
    if (a == 0.0) {
        // J1(z) is about z / 2 near 0, so J1(pi a) / (2a) tends to pi / 4.
        return kPi / 4.0;
    }
    return std::cyl_bessel_j(1.0, kPi * a) / (2.0 * a);
}

// The windows live on the open interval -1..1: ending them exactly at +-1
// keeps them cardinal, which an aligned copy relies on.
bool InsideWindow(double x) {
    return std::fabs(x) < 1.0;
}

double Hanning(double x, const FilterParams&) {
    return InsideWindow(x) ? 0.5 + 0.5 * std::cos(kPi * x) : 0.0;
}

double Hamming(double x, const FilterParams&) {
    return InsideWindow(x) ? 0.54 + 0.46 * std::cos(kPi * x) : 0.0;
}

double Blackman(double x, const FilterParams&) {
    return InsideWindow(x) ? 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(2.0 * kPi * x) : 0.0;
}

// Modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x) {
    // Term k is ((x/2)^k / k!)^2; the loop stops at the first term no larger than 1e-7, after the
    // terms have risen and fallen for larger x.
    double sum = 1.0;
    double term = 1.0;
    const double half = x / 2.0;
    for (int k = 1;; ++k) {
        term *= (half / k) * (half / k);
        sum += term;
        if (term <= 1e-7) {
            break;
        }
    }
    return sum;
}

constexpr double kKaiserA = 6.5;

void KaiserInit(FilterParams& p) {
    p.value[0] = kKaiserA;
    // Stores 1 / I0(a), so that Kaiser gives exactly 1 at x = 0.
    p.value[1] = 1.0 / BesselI0(kKaiserA);
}

void KaiserPrint(const FilterParams& p, std::FILE* out) {
    std::fprintf(out, "a=%g", p.value[0]);
}

double Kaiser(double x, const FilterParams& p) {
    const double r = 1.0 - x * x;
    // r is only used after this test, so sqrt never gets a negative number.
    if (!InsideWindow(x)) {
        return 0.0;
    }
    return BesselI0(p.value[0] * std::sqrt(r)) * p.value[1];
}

struct Table {
    static constexpr int kCount = 14;
    // "box" shares Point with "point" and differs only in its support, which decides IsPoint and
    // the clamp in operator().
    FilterRecord rows[kCount] = {
        {"point", Point, 0.0, 1.0, false, true, true, nullptr, nullptr, {}},
        {"box", Point, 0.5, 1.0, false, true, true, nullptr, nullptr, {}},
        {"triangle", Triangle, 1.0, 1.0, false, true, true, nullptr, nullptr, {}},
        {"quadratic", Quadratic, 1.5, 1.0, false, false, true, nullptr, nullptr, {}},
        {"cubic", CubicBSpline, 2.0, 1.0, false, false, true, nullptr, nullptr, {}},
        {"catrom", CatmullRom, 2.0, 1.0, false, true, false, nullptr, nullptr, {}},
        {"mitchell", Mitchell, 2.0, 1.0, false, false, false, MitchellInit, MitchellPrint, {}},
        {"gaussian", Gaussian, 1.25, 1.0, false, false, true, nullptr, nullptr, {}},
        {"sinc", Sinc, 4.0, 1.0, true, true, false, nullptr, nullptr, {}},
        {"bessel", Bessel, 3.2383, 1.0, true, false, false, nullptr, nullptr, {}},
        {"hanning", Hanning, 1.0, 1.0, false, true, true, nullptr, nullptr, {}},
        {"hamming", Hamming, 1.0, 1.0, false, true, true, nullptr, nullptr, {}},
        {"blackman", Blackman, 1.0, 1.0, false, true, true, nullptr, nullptr, {}},
        {"kaiser", Kaiser, 1.0, 1.0, false, true, true, KaiserInit, KaiserPrint, {}},
    };

    // Records without an init function keep the zeroed params from their {} initializer.
    Table() {
        for (FilterRecord& row : rows) {
            if (row.init != nullptr) {
                row.init(row.params);
            }
        }
    }
};

}  // namespace

const FilterRecord* FilterTable(int* count) {
    // A function-local static: built once, on the first call, and C++ makes that first build
    // thread-safe.
    static const Table table;
    if (count != nullptr) {
        *count = Table::kCount;
    }
    return table.rows;
}

const FilterRecord* FindFilterRecord(std::string_view name) {
    int count = 0;
    const FilterRecord* rows = FilterTable(&count);
    for (int i = 0; i < count; ++i) {
        // Exact match, first one wins; an unknown name gives nullptr.
        if (name == rows[i].name) {
            return &rows[i];
        }
    }
    return nullptr;
}

bool FindFilter(std::string_view name, Filter* filter) {
    const FilterRecord* record = FindFilterRecord(name);
    if (record == nullptr) {
        return false;
    }
    *filter = Filter(record);
    return true;
}

Filter Filter::Windowed(const FilterRecord* window) const {
    Filter result = *this;
    // Any earlier window is replaced, not added to.
    result.window_ = window;
    return result;
}

double Filter::operator()(double x) const {
    // Every kernel but "point" (whose support is only nominal) is zero
    // outside its support, whatever its formula gives there.
    if (record_->support >= 0.5 && std::fabs(x) > record_->support) {
        return 0.0;
    }
    double value = record_->kernel(x, record_->params);
    if (window_ != nullptr) {
        // The window's support is stretched over the record's: sinc (support 4) windowed by
        // hanning (support 1) at x = 2 multiplies by hanning(0.5) = 0.5.
        value *= window_->kernel(x * window_->support / record_->support, window_->params);
    }
    return value;
}

std::string Filter::Name() const {
    // Gives names such as "sinc*hanning".
    std::string name = record_->name;
    if (window_ != nullptr) {
        name += '*';
        name += window_->name;
    }
    return name;
}

bool Filter::IsPoint() const {
    // Checks the support as well, because "box" uses the same kernel.
    return record_->kernel == Point && record_->support == 0.0;
}

}  // namespace zo::resample
