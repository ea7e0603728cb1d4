// The tools' file names: UTF-8 text made valid, wide names, one file told
// by its identity however it is named, and output files written whole or
// not at all. Runs natively and under Wine.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/file_names.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary, so line ends are compared as they are on disk. A file that cannot be opened
// reads as empty text, which is why the empty output is checked by its size instead.
std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the caller's next step.
void Put(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class FileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this test's own: the test runs may run side by side,
        // each case in a process of its own.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The random number also keeps apart two runs of the same test at the same time, which the
        // test's name alone would not.
        folder_ = fs::temp_directory_path() / ("dantrel-names-" + test + "-" + std::to_string(std::random_device()()));
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // The tools' form of a name: UTF-8 text.
    std::string Path(const std::string& name) const { return (folder_ / fs::u8path(name)).u8string(); }
    // Counts what lies directly in the folder, without going into subfolders. The tests use it to
    // show that no temporary file stays beside the output.
    size_t Entries() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }
    fs::path folder_;
};

TEST(ValidUtf8, KeepsValidTextAndReplacesWhatIsNot)
{
    // U+FFFD, the replacement character, in its three UTF-8 bytes.
    const std::string replacement = "\xEF\xBF\xBD";
    // Each rejected byte gets a replacement of its own: the three bytes of the surrogate give
    // three, the two of the cut-off character two. Literals are split after an escape because
    // "\x9Cbe" would read b and e as further hex digits. The last case passes its length, as the
    // text holds a zero byte.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain.skel", "plain.skel"},
        {"\xC3\x9C" "ber-\xE3\x82\xBE.skel", "\xC3\x9C" "ber-\xE3\x82\xBE.skel"},  // Über-ゾ
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                                 // beyond the first plane
        {"a\xFF" "b", "a" + replacement + "b"},                                    // never a UTF-8 byte
        {"\xDC" "ber", replacement + "ber"},                                       // Latin-1 Ü
        {"\x80", replacement},                                                     // a stray continuation
        {"\xC0\xAF", replacement + replacement},                                   // overlong '/'
        {"\xED\xA0\x80", replacement + replacement + replacement},                 // a surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // past U+10FFFF
        {"\xE3\x82", replacement + replacement},                                   // cut short
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;
}

TEST(Utf8FromWide, GivesUtf8ForEveryCharacter)
{
    EXPECT_EQ(Utf8FromWide(L"\u00DCber-\u30BE.skel"), "\xC3\x9C" "ber-\xE3\x82\xBE.skel");
    // One wchar_t where it has 32 bits, a surrogate pair where it has 16, as on Windows; both must
    // give the same four bytes.
    EXPECT_EQ(Utf8FromWide(L"\U0001F600"), "\xF0\x9F\x98\x80");
    // Arrays rather than literals, because argv points to characters that may be written.
    wchar_t arg0[] = L"tool";
    wchar_t arg1[] = L"\u00E9";
    wchar_t* argv[] = {arg0, arg1, nullptr};
    EXPECT_EQ(Utf8Arguments(2, argv), (std::vector<std::string>{"tool", "\xC3\xA9"}));
}

TEST_F(FileNames, OneFileIsToldByItsIdentityHoweverItIsNamed)
{
    Put(folder_ / "run.skel", "frames");
    // The same contents as run.skel, so a comparison by contents would wrongly take the two for
    // one file.
    Put(folder_ / "other.skel", "frames");
    fs::create_hard_link(folder_ / "run.skel", folder_ / "link.skel");
    const std::string run = Path("run.skel");
    // Joining paths does not tidy them: the "." here and the "sub/.." below stay in the text, so
    // the names differ as strings. The folder sub has to exist for ".." to lead back out of it.
    const std::string dotted = (folder_ / "." / "run.skel").string();
    fs::create_directories(folder_ / "sub");
    const std::string roundabout = (folder_ / "sub" / ".." / "run.skel").string();
    EXPECT_TRUE(SameExistingFile(run, run));
    EXPECT_TRUE(SameExistingFile(run, dotted));
    EXPECT_TRUE(SameExistingFile(roundabout, run));
    EXPECT_TRUE(SameExistingFile(Path("link.skel"), run)) << "a hard link";
#ifdef _WIN32
    EXPECT_TRUE(SameExistingFile(Path("RUN.SKEL"), run)) << "another case";
#endif
    EXPECT_FALSE(SameExistingFile(Path("other.skel"), run));
    EXPECT_FALSE(SameExistingFile(Path("missing.svg"), run));
    // Even equal names do not match when no file is there, so comparing the strings first would be
    // wrong.
    EXPECT_FALSE(SameExistingFile(Path("missing.svg"), Path("missing.svg"))) << "nothing there to lose";
}

TEST_F(FileNames, AnOutputFileReplacesTheOldOneOnlyWhenComplete)
{
    const std::string target = Path("picture.svg");
    Put(target, "the good old picture");
    std::string error;

    // The half picture goes to a file of its own; giving it up must remove that file and leave the
    // target untouched.
    PendingFile abandoned;
    ASSERT_TRUE(BeginPendingFile(target, &abandoned, &error)) << error;
    std::fputs("half a pic", abandoned.file);
    AbandonPendingFile(&abandoned);
    EXPECT_EQ(Contents(target), "the good old picture");
    EXPECT_EQ(Entries(), 1u) << "no temporary file left";

    PendingFile finished;
    ASSERT_TRUE(BeginPendingFile(target, &finished, &error)) << error;
    std::fputs("half a pic", finished.file);
    // The target still holds the old text while the new one is being written; only
    // FinishPendingFile puts the new one in its place.
    EXPECT_EQ(Contents(target), "the good old picture") << "not before it is complete";
    std::fputs("ture, now whole", finished.file);
    ASSERT_TRUE(FinishPendingFile(&finished, &error)) << error;
    EXPECT_EQ(Contents(target), "half a picture, now whole");
    EXPECT_EQ(Entries(), 1u);

    ASSERT_TRUE(WriteWholeFile(Path("new.svg"), "abc", 3, &error)) << error;
    EXPECT_EQ(Contents(folder_ / "new.svg"), "abc");
    // A null pointer with length 0 is a valid request and makes an empty file.
    ASSERT_TRUE(WriteWholeFile(Path("empty.svg"), nullptr, 0, &error)) << error;
    EXPECT_EQ(fs::file_size(folder_ / "empty.svg"), 0u);
}

TEST_F(FileNames, OutputsThatCannotBeMadeAreRefusedAndLeaveNothing)
{
    fs::create_directories(folder_ / "a-folder");
    std::string error;
    EXPECT_FALSE(WriteWholeFile(Path("a-folder"), "x", 1, &error));
    // The message names the output the caller asked for, not a temporary name beside it.
    EXPECT_EQ(error, "cannot create '" + Path("a-folder") + "'");
    EXPECT_FALSE(WriteWholeFile(Path("no-such-folder/x.svg"), "x", 1, &error));
    EXPECT_EQ(error, "cannot create '" + Path("no-such-folder/x.svg") + "'");
    EXPECT_TRUE(fs::is_directory(folder_ / "a-folder"));
    // Only a-folder is left: the missing parent folder was not created, and no temporary file
    // remains from either attempt.
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(FileNames, AReadOnlyOutputIsRefusedAndKept)
{
    const std::string target = Path("kept.svg");
    Put(target, "read only");
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // On POSIX systems replacing a file by a rename asks for write permission on the folder, not
    // on the file, so a rename alone would not refuse this target.
    fs::permissions(target, write, fs::perm_options::remove);
    std::string error;
    EXPECT_FALSE(WriteWholeFile(target, "new", 3, &error));
    EXPECT_EQ(error, "cannot write '" + target + "'");
    EXPECT_EQ(Contents(target), "read only");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none) << "still read-only";
    EXPECT_EQ(Entries(), 1u) << "no temporary file left";
    // Made writable again for TearDown: Windows can refuse to delete a read-only file, and as
    // errors are ignored there, the folder would stay behind.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(FileNames, ALongLegalNameGetsATemporaryWithinTheLimits)
{
    // 250 bytes, in one-byte and in two-byte characters: the temporary name
    // beside it must not pass 255.
    std::string accented;
    // 123 characters of two bytes make 246, and ".svg" brings the name to 250. Only five bytes
    // remain up to 255, so a longer suffix needs the name shortened, and a cut at an odd byte here
    // would split a character.
    for (int i = 0; i < 123; ++i)
        accented += "\xC3\xBC";  // u with diaeresis
    for (const std::string& name : {std::string(246, 'a') + ".svg", accented + ".svg"}) {
        ASSERT_EQ(name.size(), 250u);
        const std::string target = Path(name);
        std::string error;
        ASSERT_TRUE(WriteWholeFile(target, "abc", 3, &error)) << error;
        // u8path reads the name as UTF-8; on Windows a plain string would be taken in the narrow
        // code page and the accented name would miss the file.
        EXPECT_EQ(Contents(fs::u8path(target)), "abc");
        // The second write finds the target already there, so replacing is tried with a long name
        // as well as creating.
        ASSERT_TRUE(WriteWholeFile(target, "abcd", 4, &error)) << error << " (replacing it)";
        EXPECT_EQ(Contents(fs::u8path(target)), "abcd");
        EXPECT_EQ(Entries(), 1u);
        // Empties the folder, so that the count of one entry holds for the second name too.
        fs::remove(fs::u8path(target));
    }
}

TEST_F(FileNames, NamesInAnyScriptAreOpenedByTheirUnicodeForm)
{
    // Über-ゾ.skel: not in the ANSI code page of a Western or a Japanese
    // Windows alone, so only the wide functions can open it there.
    const std::string name = "\xC3\x9C" "ber-\xE3\x82\xBE.skel";
    std::string error;
    ASSERT_TRUE(WriteWholeFile(Path(name), "frames", 6, &error)) << error;
    std::vector<std::string> names;
    // Lists the folder instead of opening by name: a name garbled the same way in writing and
    // opening would still open, but would show here.
    for (const auto& entry : fs::directory_iterator(folder_))
        names.push_back(entry.path().filename().u8string());
    EXPECT_EQ(names, std::vector<std::string>{name}) << "the file has the Unicode name itself";
    std::FILE* file = OpenNamedFile(Path(name), "rb");
    ASSERT_NE(file, nullptr);
    // Two bytes more than the file holds, so the count of 6 also shows that nothing follows
    // "frames".
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, file), 6u);
    std::fclose(file);
}

}  // namespace
