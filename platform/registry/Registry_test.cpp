/*
 * Tests drive Registry and RegistryKey against a fresh temporary folder in each fixture test, and
 * drive the hive text functions ParseHive and SerializeHive directly. Many tests open a second
 * Registry on the same folder, or destroy the first before reading, so that a passing check shows
 * the data went through the hive files and not only through one object. The fixture helpers read a
 * hive file's raw bytes and list the damaged hives that were set aside. One test reads the trace
 * lines recorded for another test by its name and counts the set-aside messages there.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/HiveTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/TempFolder.h"
#include "testsupport/TracedRun.h"

namespace zo {
namespace {

// Short names for the three hives, used by every test below.
constexpr RegistryHive kUser = RegistryHive::CurrentUser;
constexpr RegistryHive kMachine = RegistryHive::LocalMachine;
constexpr RegistryHive kClasses = RegistryHive::ClassesRoot;

// The registry folder is a "registry/" subfolder of the temporary folder that no test creates
// beforehand, except where a test needs to plant a file in it. The other tests therefore also
// cover creating the folder on the first change.
class RegistryTest : public ::testing::Test {
protected:
    // Reads the named file from the registry folder in binary mode, so line endings are compared
    // byte for byte. A missing file gives an empty string.
    std::string FileText(const std::string& name) const {
        std::ifstream in(folder_ + name, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // Lists the names of files in the registry folder that contain ".corrupt-", the marker the
    // tests expect on a hive that was set aside. The directory iterator throws when the folder is
    // missing, so this is only called after a hive has been written or planted.
    std::vector<std::string> CorruptCopies() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            std::string name = entry.path().filename().string();
            if (name.find(".corrupt-") != std::string::npos) {
                names.push_back(name);
            }
        }
        return names;
    }

    // The members are initialized in declaration order, so temp_ must stay above root_ and root_
    // above folder_. folder_ ends with a slash, so file names are appended to it directly.
    const zo::testing::TempFolder temp_{"zo-registry"};
    const std::string root_ = temp_.Path().string();
    const std::string folder_ = root_ + "/registry/";
};

// The inner scope destroys the first Registry before the second one reads, so the values below can
// only come from the hive files.
TEST_F(RegistryTest, ValuesPersistAndNamesIgnoreCase) {
    {
        Registry registry(folder_);
        ASSERT_EQ(registry.WriteString(kMachine, "Software\\Kestovan\\Mumbry for Skype\\2.0", "OEM",
                                       "acme"),
                  RegStatus::Success);
        // The trailing backslash names the same key as the path without it, which the read below
        // relies on. The quote, backslash and newline in the value check that they round-trip
        // through the file's escaping.
        ASSERT_EQ(registry.WriteString(kUser, "Software\\Microsoft\\MultiMedia\\Sound Mapper\\",
                                       "Record", "Mic \"one\"\\2\n"),
                  RegStatus::Success);
    }
    Registry registry(folder_);
    std::string value;
    // Path and value name differ from the stored ones only in letter case.
    EXPECT_EQ(
        registry.ReadString(kMachine, "SOFTWARE\\kestovan\\MUMBRY FOR SKYPE\\2.0", "oem", value),
        RegStatus::Success);
    EXPECT_EQ(value, "acme");
    EXPECT_EQ(registry.ReadString(kUser, "Software\\Microsoft\\MultiMedia\\Sound Mapper", "RECORD",
                                  value),
              RegStatus::Success);
    EXPECT_EQ(value, "Mic \"one\"\\2\n");

    // Hives are separate; missing keys and values are FileNotFound with an empty text.
    EXPECT_EQ(registry.ReadString(kUser, "Software\\Kestovan\\Mumbry for Skype\\2.0", "OEM", value),
              RegStatus::FileNotFound);
    // A failed read empties the output even though it held "acme" from the earlier success.
    EXPECT_EQ(value, "");
    EXPECT_EQ(registry.ReadString(kMachine, "Software\\Kestovan\\Mumbry for Skype\\2.0",
                                  "Language ID", value),
              RegStatus::FileNotFound);

    // A key keeps the spelling it was created with.
    RegistryKey key;
    ASSERT_EQ(registry.OpenKey(kMachine, "software\\KESTOVAN", RegAccess::Read, key),
              RegStatus::Success);
    // Opening with other letter case still reports the spelling used when the key was created.
    EXPECT_EQ(key.path(), "Software\\Kestovan");

    // The file is the documented text form; the keys above the one with a value
    // are named by its path.
    EXPECT_EQ(FileText("local_machine.reg"),
              "; VX4Skype registry hive 1\n"
              "[Software\\Kestovan\\Mumbry for Skype\\2.0]\n"
              "\"OEM\"=\"acme\"\n");
}

// The cases sit on the read limit of 260 bytes including the terminator. "value" starts as
// "stale", so the check shows that a failed read empties it.
TEST_F(RegistryTest, StringLongerThanTheReadLimitReadsAsFailure) {
    Registry registry(folder_);
    struct Case {
        size_t length;
        RegStatus expected;
    };
    // Traced: 259 characters plus the terminator make 260, which fits the limit. 260 characters
    // need 261 bytes, which is MoreData.
    const Case cases[] = {{0, RegStatus::Success},
                          {258, RegStatus::Success},
                          {259, RegStatus::Success},  // 259 characters and the terminator: 260
                          {260, RegStatus::MoreData},
                          {300, RegStatus::MoreData}};
    for (const Case& c : cases) {
        // Each case overwrites the same value, so the key ends up holding 300 characters, which
        // the buffer calls below rely on.
        std::string stored(c.length, 'r');
        ASSERT_EQ(registry.WriteString(kUser, "Software\\Skype\\Phone", "SkypePath", stored),
                  RegStatus::Success);
        std::string value = "stale";
        EXPECT_EQ(registry.ReadString(kUser, "Software\\Skype\\Phone", "SkypePath", value),
                  c.expected)
            << c.length;
        EXPECT_EQ(value, c.expected == RegStatus::Success ? stored : "") << c.length;
    }

    // The buffer call reports the size it needs and leaves a short buffer untouched.
    RegistryKey key;
    ASSERT_EQ(registry.OpenKey(kUser, "Software\\Skype\\Phone", RegAccess::Read, key),
              RegStatus::Success);
    char buffer[8] = "unused";
    uint32_t size = sizeof buffer;
    EXPECT_EQ(key.QueryString("SkypePath", buffer, &size), RegStatus::MoreData);
    // 300 characters plus the terminator make 301 bytes.
    EXPECT_EQ(size, 301u);
    EXPECT_STREQ(buffer, "unused");
    size = 0;
    // With a null buffer only the size is reported, and that is a Success even when the size given
    // in was 0.
    EXPECT_EQ(key.QueryString("SkypePath", nullptr, &size), RegStatus::Success);
    EXPECT_EQ(size, 301u);
}

// A second CLSID key is created beside the deleted tree so that the test can show it survives the
// deletion.
TEST_F(RegistryTest, DeleteTreeRemovesTheWholeSubtreeAndNothingElse) {
    Registry registry(folder_);
    const char* clsid = "CLSID\\{0D04D564-08A6-4763-992F-F61D7A324ADF}";
    RegistryKey filter;
    ASSERT_EQ(registry.CreateKey(kClasses, clsid, filter), RegStatus::Success);
    ASSERT_EQ(filter.SetString("", "ZoRazAro"), RegStatus::Success);
    RegistryKey server;
    ASSERT_EQ(filter.CreateSubKey("InprocServer32", server), RegStatus::Success);
    ASSERT_EQ(server.SetString("", "/opt/ZoVirDev.so"), RegStatus::Success);
    ASSERT_EQ(server.SetString("ThreadingModel", "Both"), RegStatus::Success);
    ASSERT_EQ(registry.WriteString(kClasses, "CLSID\\{05358A90-EB41-4920-BF0D-0AFF90C53AC9}", "",
                                   "ZoVirDev Control"),
              RegStatus::Success);

    // This fails because the key still has the InprocServer32 subkey. That subkey must remain for
    // the tree deletion below to be meaningful.
    EXPECT_EQ(registry.DeleteKey(kClasses, clsid), RegStatus::AccessDenied)
        << "a key with subkeys is only removed as a tree";
    // The path is given in lower case, so the deletion also has to match key names without regard
    // to case.
    EXPECT_EQ(registry.DeleteTree(kClasses, "clsid\\{0d04d564-08a6-4763-992f-f61d7a324adf}"),
              RegStatus::Success);

    // A new Registry object shows that the deletion reached the hive file.
    Registry reopened(folder_);
    RegistryKey key;
    EXPECT_EQ(reopened.OpenKey(kClasses, clsid, RegAccess::Read, key), RegStatus::FileNotFound);
    EXPECT_EQ(
        reopened.OpenKey(kClasses, std::string(clsid) + "\\InprocServer32", RegAccess::Read, key),
        RegStatus::FileNotFound);
    std::string value;
    EXPECT_EQ(
        reopened.ReadString(kClasses, "CLSID\\{05358A90-EB41-4920-BF0D-0AFF90C53AC9}", "", value),
        RegStatus::Success);
    EXPECT_EQ(value, "ZoVirDev Control");

    // Keys opened before the deletion say so; deleting again finds nothing.
    EXPECT_EQ(server.QueryString("ThreadingModel", value), RegStatus::KeyDeleted);
    // "server" was opened by CreateSubKey before the deletion. Its reads and its writes both
    // answer KeyDeleted, and the write does not recreate the key.
    EXPECT_EQ(server.SetString("ThreadingModel", "Both"), RegStatus::KeyDeleted);
    // The tree is already gone, so a second deletion finds nothing.
    EXPECT_EQ(registry.DeleteTree(kClasses, clsid), RegStatus::FileNotFound);
    // The sibling key has a value but no subkeys, so a plain DeleteKey is allowed.
    EXPECT_EQ(registry.DeleteKey(kClasses, "CLSID\\{05358A90-EB41-4920-BF0D-0AFF90C53AC9}"),
              RegStatus::Success);
    // The empty path names the hive root, which cannot be deleted as a tree.
    EXPECT_EQ(registry.DeleteTree(kClasses, ""), RegStatus::InvalidParameter);
}

// A key opened with Read access refuses value writes, value deletions and subkey creation.
// Reopening the same key with ReadWrite access then permits the deletion.
TEST_F(RegistryTest, KeyOpenedForReadingCannotWrite) {
    Registry registry(folder_);
    ASSERT_EQ(registry.WriteString(kUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\",
                                   "VX4Skype", "\"/opt/vx4skype\" iMode"),
              RegStatus::Success);
    RegistryKey key;
    ASSERT_EQ(registry.OpenKey(kUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                               RegAccess::Read, key),
              RegStatus::Success);
    EXPECT_EQ(key.SetString("VX4Skype", "x"), RegStatus::AccessDenied);
    EXPECT_EQ(key.DeleteValue("VX4Skype"), RegStatus::AccessDenied);
    RegistryKey sub;
    EXPECT_EQ(key.CreateSubKey("Sub", sub), RegStatus::AccessDenied);

    // Opening into an already open RegistryKey object replaces its hive, path and access.
    ASSERT_EQ(registry.OpenKey(kUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                               RegAccess::ReadWrite, key),
              RegStatus::Success);
    // The value name matches without regard to case. The second deletion finds nothing, and so
    // does the query afterwards.
    EXPECT_EQ(key.DeleteValue("vx4skype"), RegStatus::Success);
    EXPECT_EQ(key.DeleteValue("vx4skype"), RegStatus::FileNotFound);
    std::string value;
    EXPECT_EQ(key.QueryString("VX4Skype", value), RegStatus::FileNotFound);
}

// Subkeys are created in an unsorted order and values in a fixed order, to check the two
// enumeration orders.
TEST_F(RegistryTest, EnumerationListsSubkeysAlphabeticallyAndValuesInOrder) {
    Registry registry(folder_);
    RegistryKey key;
    ASSERT_EQ(registry.CreateKey(kClasses, "CLSID", key), RegStatus::Success);
    for (const char* name : {"{b}", "{A}", "{c}"}) {
        RegistryKey sub;
        ASSERT_EQ(key.CreateSubKey(name, sub), RegStatus::Success);
    }
    // The empty name is the default value, and it is listed in the position where it was created.
    for (const char* name : {"zeta", "", "Alpha"}) {
        ASSERT_EQ(key.SetString(name, "v"), RegStatus::Success);
    }
    std::vector<std::string> keys;
    std::string name;
    for (uint32_t i = 0; key.EnumKey(i, name) == RegStatus::Success; ++i) {
        keys.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"{A}", "{b}", "{c}"}));
    std::vector<std::string> values;
    for (uint32_t i = 0; key.EnumValue(i, name) == RegStatus::Success; ++i) {
        values.push_back(name);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"zeta", "", "Alpha"}));
    // Index 3 is one past the three subkeys and one past the three values.
    EXPECT_EQ(key.EnumKey(3, name), RegStatus::NoMoreItems);
    EXPECT_EQ(key.EnumValue(3, name), RegStatus::NoMoreItems);
}

// Values of all three types are written by one Registry object and read back through a new one, so
// the typed text form in the file is what gets checked.
TEST_F(RegistryTest, NumbersAndBytesKeepTheirTypeAndSurviveTheFile) {
    {
        Registry registry(folder_);
        RegistryKey key;
        ASSERT_EQ(registry.CreateKey(kClasses, "Filter", key), RegStatus::Success);
        ASSERT_EQ(key.SetDword("Merit", 0x200000), RegStatus::Success);
        ASSERT_EQ(key.SetBinary("FilterData", {0x02, 0x00, 0xFF, 0x0A}), RegStatus::Success);
        ASSERT_EQ(key.SetBinary("Empty", {}), RegStatus::Success);
        // The three-byte view contains a NUL, so it is refused and nothing named "Text" is stored.
        ASSERT_EQ(key.SetString("Text", std::string_view("a\0b", 3)), RegStatus::InvalidParameter);
        // Control characters and bytes above 0x7F must survive the file unchanged.
        ASSERT_EQ(key.SetString("Controls", "\x01\x7F\t\xC3\xA9"), RegStatus::Success);
    }
    Registry registry(folder_);
    RegistryKey key;
    ASSERT_EQ(registry.OpenKey(kClasses, "filter", RegAccess::Read, key), RegStatus::Success);
    uint32_t merit = 0;
    EXPECT_EQ(key.QueryDword("Merit", merit), RegStatus::Success);
    EXPECT_EQ(merit, 0x200000u);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(key.QueryBinary("FilterData", bytes), RegStatus::Success);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x02, 0x00, 0xFF, 0x0A}));
    EXPECT_EQ(key.QueryBinary("Empty", bytes), RegStatus::Success);
    EXPECT_TRUE(bytes.empty());
    std::string text;
    EXPECT_EQ(key.QueryString("Controls", text), RegStatus::Success);
    EXPECT_EQ(text, "\x01\x7F\t\xC3\xA9");
    // Reading a value as a type other than the one it was stored with gives UnsupportedType, and
    // not a conversion.
    EXPECT_EQ(key.QueryString("Merit", text), RegStatus::UnsupportedType);
    EXPECT_EQ(key.QueryDword("FilterData", merit), RegStatus::UnsupportedType);
}

// The refused paths contain an empty name between two backslashes, a newline and a tab.
TEST_F(RegistryTest, BadKeyPathsAreRefused) {
    Registry registry(folder_);
    RegistryKey key;
    for (const char* path : {"a\\\\b", "a\nb", "tab\there"}) {
        EXPECT_EQ(registry.CreateKey(kUser, path, key), RegStatus::InvalidParameter) << path;
        // A refused CreateKey leaves the output key closed.
        EXPECT_FALSE(key.IsOpen());
    }
    // Any call on a key that is not open is InvalidParameter.
    EXPECT_EQ(key.SetString("x", "y"), RegStatus::InvalidParameter) << "a key that is not open";
}

// Two objects share one folder, and each sees the other's writes and deletions at once. Neither
// may answer from a hive it read before the other object changed it.
TEST_F(RegistryTest, ChangesOfOneRegistryObjectAreSeenByAnother) {
    Registry first(folder_);
    Registry second(folder_);
    std::string value;
    ASSERT_EQ(first.WriteString(kUser, "K", "a", "1"), RegStatus::Success);
    ASSERT_EQ(second.WriteString(kUser, "K", "b", "2"), RegStatus::Success);
    EXPECT_EQ(first.ReadString(kUser, "K", "b", value), RegStatus::Success);
    EXPECT_EQ(value, "2");
    EXPECT_EQ(second.ReadString(kUser, "K", "a", value), RegStatus::Success);
    EXPECT_EQ(value, "1");
    ASSERT_EQ(first.DeleteTree(kUser, "K"), RegStatus::Success);
    EXPECT_EQ(second.ReadString(kUser, "K", "b", value), RegStatus::FileNotFound);
}

// The planted hive ends inside a quoted string, so it cannot be parsed.
TEST_F(RegistryTest, CorruptHiveIsSetAsideAndTheHiveStartsEmpty) {
    std::filesystem::create_directories(folder_);
    const std::string damaged =
        "; VX4Skype registry hive 1\n[Software\\Skype\\Phone]\n\"SkypePath\"=\"/usr/bin/sk";
    std::ofstream(folder_ + "current_user.reg", std::ios::binary) << damaged;
    // Writing the machine hive through a temporary object must not disturb the damaged user hive.
    ASSERT_EQ(Registry(folder_).WriteString(kMachine, "Other", "kept", "yes"), RegStatus::Success);

    Registry registry(folder_);
    std::string value;
    // Reading the damaged hive sets it aside and treats the hive as empty, so the value that was
    // in it is not found.
    EXPECT_EQ(registry.ReadString(kUser, "Software\\Skype\\Phone", "SkypePath", value),
              RegStatus::FileNotFound);
    std::vector<std::string> copies = CorruptCopies();
    ASSERT_EQ(copies.size(), 1u);
    // rfind with position 0 returns 0 only when the name starts with the prefix.
    EXPECT_EQ(copies[0].rfind("current_user.reg.corrupt-", 0), 0u) << copies[0];
    EXPECT_EQ(FileText(copies[0]), damaged) << "the damaged hive is kept as it was";

    // The hive works again, and the other hives were never touched.
    ASSERT_EQ(registry.WriteString(kUser, "Software\\Skype\\Phone", "SkypePath", "/usr/bin/skype"),
              RegStatus::Success);
    EXPECT_EQ(Registry(folder_).ReadString(kUser, "Software\\Skype\\Phone", "SkypePath", value),
              RegStatus::Success);
    EXPECT_EQ(value, "/usr/bin/skype");
    EXPECT_EQ(registry.ReadString(kMachine, "Other", "kept", value), RegStatus::Success);

    // A second damaged version is kept beside the first, not over it.
    std::ofstream(folder_ + "current_user.reg", std::ios::binary) << "not a hive\n";
    // The write finds the newly planted damaged file and sets it aside too.
    EXPECT_EQ(registry.WriteString(kUser, "New", "v", "1"), RegStatus::Success);
    // The second damaged file needs a name of its own, so there are now two copies.
    EXPECT_EQ(CorruptCopies().size(), 2u);
    EXPECT_EQ(registry.ReadString(kUser, "Software\\Skype\\Phone", "SkypePath", value),
              RegStatus::FileNotFound);
}

// Counts the trace lines recorded for the corrupt-hive test. The two damaged versions set aside
// there should leave exactly two matching lines.
TEST_F(RegistryTest, SettingACorruptHiveAsideLeavesATraceLine) {
    int found = 0;
    for (const std::string& line :
         zo::testing::TraceLinesOfTest("RegistryTest.CorruptHiveIsSetAsideAndTheHiveStartsEmpty")) {
        if (line.find("current_user.reg cannot be parsed; kept as ") != std::string::npos &&
            line.find(".corrupt-") != std::string::npos) {
            ++found;
        }
    }
    EXPECT_EQ(found, 2) << "one line for each damaged version set aside";
}

// Joins `depth` copies of `name` with single backslashes. For example, ChainPath(3, "d") is
// "d\\d\\d", and a depth of 0 gives "".
std::string ChainPath(size_t depth, const std::string& name) {
    std::string path;
    for (size_t i = 0; i < depth; ++i) {
        path += (i == 0 ? "" : "\\") + name;
    }
    return path;
}

// A path exactly kMaxKeyDepth keys deep is accepted, and one key deeper is refused.
TEST_F(RegistryTest, KeyDepthIsBoundedWhenWrittenAndWhenRead) {
    Registry registry(folder_);
    RegistryKey key;
    EXPECT_EQ(registry.CreateKey(kUser, ChainPath(kMaxKeyDepth, "k"), key), RegStatus::Success);
    EXPECT_EQ(registry.CreateKey(kUser, ChainPath(kMaxKeyDepth + 1, "k"), key),
              RegStatus::InvalidParameter);

    // A planted hive far deeper than any key is set aside whole instead of being
    // walked level by level when it is released or written.
    std::ofstream(folder_ + "local_machine.reg", std::ios::binary)
        << "; VX4Skype registry hive 1\n[" << ChainPath(300000, "d") << "]\n\"v\"=\"1\"\n";
    // Reading any path from the planted hive gives FileNotFound, because the whole file is set
    // aside as one corrupt copy.
    std::string value;
    EXPECT_EQ(registry.ReadString(kMachine, ChainPath(3, "d"), "v", value),
              RegStatus::FileNotFound);
    EXPECT_EQ(CorruptCopies().size(), 1u);
}

// Each name in "deep" is 60 bytes, plus a separator, making 61 per level. 61 * 100 - 1 therefore
// cuts "deep" after its hundredth name with no trailing backslash, and each "w" key hangs at depth
// 101. "0000000" plus one digit makes the eight hex digits of a dword.
TEST(HiveTextTest, WritingAHiveTakesSpaceInProportionToWhatItHolds) {
    // One deep key with long names, and a wide level with a value in every key: the
    // written text never repeats a path for each key above a leaf.
    const std::string deep = ChainPath(kMaxKeyDepth, std::string(60, 'n'));
    std::string text = "; VX4Skype registry hive 1\n[" + deep + "]\n";
    for (int i = 0; i < 200; ++i) {
        text += "[" + deep.substr(0, 61 * 100 - 1) + "\\w" + std::to_string(i) +
                "]\n\"v\"=dword:0000000" + std::to_string(i % 10) + "\n";
    }
    std::optional<RegistryNode> root = ParseHive(text);
    ASSERT_TRUE(root);
    // The written text may not be larger than the input. Reparsing it must then give exactly the
    // same text, so the form is stable.
    const std::string written = SerializeHive(*root);
    EXPECT_LE(written.size(), text.size());
    std::optional<RegistryNode> again = ParseHive(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(SerializeHive(*again), written);
}

// A directory stands where the hive file belongs. The write fails with CantWrite, and the
// directory is neither replaced nor set aside as corrupt.
TEST_F(RegistryTest, HiveThatCannotBeReadIsNeverReplaced) {
    std::filesystem::create_directories(folder_ + "current_user.reg");
    Registry registry(folder_);
    EXPECT_EQ(registry.WriteString(kUser, "K", "v", "1"), RegStatus::CantWrite);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ + "current_user.reg"));
    EXPECT_TRUE(CorruptCopies().empty());
}

// The variable's value is compared with folder() exactly, including the trailing slash. The write
// proves the hive file lands in that folder.
TEST_F(RegistryTest, DefaultRegistryFollowsTheFolderVariable) {
    setenv("VX4SKYPE_REGISTRY_DIR", folder_.c_str(), 1);
    EXPECT_EQ(Registry::Default().folder(), folder_);
    ASSERT_EQ(Registry::Default().WriteString(kUser, "K", "v", "1"), RegStatus::Success);
    EXPECT_TRUE(std::filesystem::exists(folder_ + "current_user.reg"));
    unsetenv("VX4SKYPE_REGISTRY_DIR");
}

}  // namespace
}  // namespace zo
