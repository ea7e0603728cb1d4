// Delivery of the local output files and the run markers through the real
// file functions: open mode, no truncation, folder names, skipped files.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/output_files.h"
#include "win_test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Every check reads the file back through this helper, so a comparison covers its length as well
// as its content.
Bytes ReadBytes(const fs::path& path)
{
    return ReadFileBytes(path);
}

// Truncates, unlike the delivery under test, so a file set up here holds exactly these bytes
// whatever an earlier round left in it.
void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Byte i is first + i modulo 256, so a shifted, cut or repeated write shows up in a comparison.
// Pattern(128, 0x90) runs from 0x90 to 0xFF and then from 0x00 to 0x0F.
Bytes Pattern(size_t length, uint8_t first)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

const Bytes kStartMarker = {0xFE, 0xFF, 0x8B, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Runs each test in a fresh working folder, as the program runs in its own.
class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time apart, and the counter does
        // so for the tests within one process.
        static int counter = 0;
        previous_ = fs::current_path();
        work_ = fs::temp_directory_path() /
                ("dantrel-output-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
        fs::create_directories(work_);
        fs::current_path(work_);
        // A nonzero type, so that markers and resets take place; tests about type 0 set it
        // themselves. The output folder is left uncreated here, and each test that expects a
        // delivery has to create it.
        context_.outputType = 1;
        SetDirectory(".");
    }

    void TearDown() override
    {
        // Leave the folder first: Windows does not delete a directory that is a process's current
        // one. The error_code overload then keeps a failed removal from throwing out of the
        // teardown.
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

    // string::copy writes no terminator, so it is added by hand, and the strict comparison keeps
    // one byte free for it. A failed ASSERT_LT returns from this helper only: the test is marked
    // as failed but runs on with the former directory.
    void SetDirectory(const std::string& directory)
    {
        ASSERT_LT(directory.size(), sizeof context_.directory);
        directory.copy(context_.directory, directory.size());
        context_.directory[directory.size()] = '\0';
    }

    bool Write(const char* name, const Bytes& content)
    {
        return WriteOutputFile(name, content.size(), content.data(), context_);
    }

    fs::path previous_;
    fs::path work_;
    AppContext context_;
};

TEST_F(OutputFiles, FolderFollowsTheDirectoryByPlainConcatenation)
{
    struct Case {
        const char* directory;  // the setting
        const char* folder;     // the folder, relative to the working folder, that receives the file
    };
    const Case cases[] = {
        {".", ".ADDON"},               // the default: ".ADDON" beside, not "ADDON" under "."
        {"", "ADDON"},                 // empty: ADDON in the working folder
        {"out\\", "out\\ADDON"},       // trailing separator: ADDON inside
        {"out", "outADDON"},           // no separator: the last name with ADDON appended
        {".\\", ".\\ADDON"},
    };
    for (const Case& c : cases) {
        // The delivery does not create folders, so the expected one has to be there before the
        // write.
        fs::create_directories(work_ / c.folder);
        SetDirectory(c.directory);
        Bytes content = Pattern(128, 1);
        EXPECT_TRUE(Write("SERVO.LOG", content)) << c.directory;
        EXPECT_EQ(ReadBytes(work_ / c.folder / "SERVO.LOG"), content) << c.directory;
        // The cases "" and ".\" name the same folder, so a file left by the first could satisfy
        // the read of the second, whose content is equal.
        fs::remove_all(work_ / c.folder);
    }
}

TEST_F(OutputFiles, AnAbsoluteDirectoryIsUsedAsItStands)
{
    fs::create_directories(work_ / "abs" / "ADDON");
    // The trailing separator matters because ADDON is appended as plain text: without it the file
    // would be looked for in "absADDON".
    SetDirectory((work_ / "abs").string() + "\\");
    Bytes content = Pattern(16, 7);
    EXPECT_TRUE(Write("REMOTE.LOG", content));
    EXPECT_EQ(ReadBytes(work_ / "abs" / "ADDON" / "REMOTE.LOG"), content);
}

TEST_F(OutputFiles, WritesFromOffsetZeroWithoutTruncating)
{
    fs::create_directories(work_ / ".ADDON");
    Bytes existing = Pattern(100, 0x40);
    WriteBytes(work_ / ".ADDON" / "REMOTE.LOG", existing);

    WriteStartMarker(context_);

    // Of the 100 bytes the first 16 become the marker and bytes 16 to 99, values 0x50 to 0xA3,
    // stay. A truncating open would leave 16 bytes, an appending one 116.
    Bytes expected = existing;
    std::copy(kStartMarker.begin(), kStartMarker.end(), expected.begin());
    EXPECT_EQ(ReadBytes(work_ / ".ADDON" / "REMOTE.LOG"), expected);
}

// One nonzero byte, 126 zeros and a last nonzero byte: a length taken as for a C string would stop
// after the first.
TEST_F(OutputFiles, ContentWithZeroBytesIsWrittenWhole)
{
    fs::create_directories(work_ / ".ADDON");
    Bytes content(128, 0);
    content[0] = 0x1E;
    content[127] = 0x80;
    EXPECT_TRUE(Write("SERVO.LOG", content));
    EXPECT_EQ(ReadBytes(work_ / ".ADDON" / "SERVO.LOG"), content);
}

TEST_F(OutputFiles, MissingFolderIsSkippedAndNeverCreated)
{
    EXPECT_FALSE(Write("SERVO.LOG", Pattern(128, 0)));
    WriteStartMarker(context_);
    EXPECT_FALSE(fs::exists(work_ / ".ADDON"));
    // The whole working folder is checked, so a file put down under another name or place would be
    // noticed too.
    EXPECT_TRUE(fs::is_empty(work_));
}

TEST_F(OutputFiles, DirectoryTooLongForThePathIsSkipped)
{
    // 259 characters of directory, as settings allow: the joined path no
    // longer fits in 260 characters, and no cut path is tried instead.
    std::string directory(259, 'd');
    SetDirectory(directory);
    EXPECT_FALSE(Write("SERVO.LOG", Pattern(128, 0)));
    EXPECT_TRUE(fs::is_empty(work_));
}

// Windows checks sharing both ways: each open's access must be allowed by the other's share mode.
// The first three holders do not share writing, so the delivery is refused. The last one does, and
// it holds read access, so its case passes only if the delivery in turn shares reading.
TEST_F(OutputFiles, OpenModeSharesReadingOnly)
{
    fs::create_directories(work_ / ".ADDON");
    const std::string path = (work_ / ".ADDON" / "SERVO.LOG").string();
    Bytes before = Pattern(128, 0x10);
    WriteBytes(path, before);
    struct Case {
        const char* holder;
        DWORD access;
        DWORD share;
        bool delivered;
    };
    // another open of the file held during the delivery: access, share mode, delivered?
    const Case cases[] = {
        {"reader sharing reading only", GENERIC_READ, FILE_SHARE_READ, false},
        {"reader sharing nothing", GENERIC_READ, 0, false},
        {"writer sharing reading", GENERIC_WRITE, FILE_SHARE_READ, false},
        {"reader sharing writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    };
    for (const Case& c : cases) {
        // Has to come before the holder opens the file, since a holder that refuses writers would
        // refuse this write as well.
        WriteBytes(path, before);
        HANDLE held = CreateFileA(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.holder;
        Bytes content = Pattern(128, 0x90);
        EXPECT_EQ(Write("SERVO.LOG", content), c.delivered) << c.holder;
        // Closed before the read back, because the holder that shares nothing would block that
        // too.
        CloseHandle(held);
        EXPECT_EQ(ReadBytes(path), c.delivered ? content : before) << c.holder;
    }
}

TEST_F(OutputFiles, FailedWriteIsNotReportedAsDelivered)
{
    // With the folder present the file can be opened, so the false result comes from the write and
    // not from a missing path.
    fs::create_directories(work_ / ".ADDON");
    // Content the platform cannot read makes the write call itself fail.
    EXPECT_FALSE(WriteOutputFile("SERVO.LOG", 128, nullptr, context_));
}

// The values 5 and -1 show that any of these nonzero types writes the marker, not just 1 or the
// positive ones.
TEST_F(OutputFiles, StartMarkerFollowsTheOutputType)
{
    struct Case {
        int32_t outputType;
        bool written;
    };
    // output type, start marker written
    const Case cases[] = {{0, false}, {1, true}, {5, true}, {-1, true}};
    for (const Case& c : cases) {
        fs::create_directories(work_ / ".ADDON");
        context_.outputType = c.outputType;
        WriteStartMarker(context_);
        fs::path marker = work_ / ".ADDON" / "REMOTE.LOG";
        EXPECT_EQ(fs::exists(marker), c.written) << c.outputType;
        if (c.written) {
            EXPECT_EQ(ReadBytes(marker), kStartMarker) << c.outputType;
        }
        // The next round starts without a marker, so the existence check speaks for its own output
        // type only.
        fs::remove_all(work_ / ".ADDON");
    }
}

// Both files are longer than what the reset writes, 20 bytes against 16 and 130 against 128. The
// tails, 0x31 to 0x34 and 0xB1 to 0xB2, must survive, which shows zeros laid over the start
// without truncation.
TEST_F(OutputFiles, ResetZeroesBothFilesAfterThePause)
{
    fs::create_directories(work_ / ".ADDON");
    const fs::path remote = work_ / ".ADDON" / "REMOTE.LOG";
    const fs::path servo = work_ / ".ADDON" / "SERVO.LOG";
    WriteBytes(remote, Pattern(20, 0x21));
    WriteBytes(servo, Pattern(130, 0x31));

    ULONGLONG start = GetTickCount64();
    ResetOutputFiles(context_);
    ULONGLONG elapsed = GetTickCount64() - start;

    // The pause is part of the behaviour: the robot side gets a second to
    // see the last frame. The tick count may run a tick short.
    EXPECT_GE(elapsed, 980u);
    Bytes remoteAfter = Pattern(20, 0x21), servoAfter = Pattern(130, 0x31);
    std::fill(remoteAfter.begin(), remoteAfter.begin() + 16, 0);
    std::fill(servoAfter.begin(), servoAfter.begin() + 128, 0);
    EXPECT_EQ(ReadBytes(remote), remoteAfter);
    EXPECT_EQ(ReadBytes(servo), servoAfter);
}

// The held handle shares reading only, so the marker cannot be zeroed and stays as it was. That
// failure must not keep the servo frame from being cleared.
TEST_F(OutputFiles, ResetClearsTheServoFrameWhenTheMarkerIsHeld)
{
    fs::create_directories(work_ / ".ADDON");
    const fs::path remote = work_ / ".ADDON" / "REMOTE.LOG";
    const fs::path servo = work_ / ".ADDON" / "SERVO.LOG";
    WriteBytes(remote, kStartMarker);
    WriteBytes(servo, Pattern(128, 1));
    HANDLE held = CreateFileA(remote.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ResetOutputFiles(context_);
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(remote), kStartMarker);
    // Parentheses make 128 zero bytes; braces would make a vector of the two bytes 128 and 0.
    EXPECT_EQ(ReadBytes(servo), Bytes(128, 0));
}

TEST_F(OutputFiles, LocalFilesTypeNeitherPausesNorResets)
{
    fs::create_directories(work_ / ".ADDON");
    const fs::path servo = work_ / ".ADDON" / "SERVO.LOG";
    // Starts at 1 and holds no zero byte, so zeroing any part of the frame would show.
    Bytes lastFrame = Pattern(128, 1);
    WriteBytes(servo, lastFrame);
    context_.outputType = 0;

    ULONGLONG start = GetTickCount64();
    ResetOutputFiles(context_);
    ULONGLONG elapsed = GetTickCount64() - start;

    // The limit lies well under the one second pause of the other types, yet leaves room for a
    // slow machine.
    EXPECT_LT(elapsed, 900u) << "no pause for output type 0";
    EXPECT_EQ(ReadBytes(servo), lastFrame);
    EXPECT_FALSE(fs::exists(work_ / ".ADDON" / "REMOTE.LOG"));
}

}  // namespace
