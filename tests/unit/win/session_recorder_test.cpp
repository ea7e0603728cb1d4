// The recorder of a run through the real file functions: one write per
// frame, the name of the run's start time, a suffix for a name taken, a
// missing folder, the handle given up once.
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/session_recorder.h"
#include "win_test_support.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

SkeletonFrame Frame(uint8_t fill)
{
    SkeletonFrame frame;
    std::memset(&frame, fill, sizeof frame);
    return frame;
}

class SessionRecorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        folder_ = fs::temp_directory_path() /
                  ("dantrel-recorder-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // A context without a window, as a run's settings leave it.
    void Prepare(AppContext* context, const fs::path& folder)
    {
        std::string text = folder.string();
        ASSERT_LT(text.size(), sizeof context->recordFolder);
        std::memcpy(context->recordFolder, text.c_str(), text.size() + 1);
        context->runStartTime = {};
        context->runStartTime.wYear = 2026;
        context->runStartTime.wMonth = 12;
        context->runStartTime.wDay = 22;
        context->runStartTime.wHour = 14;
        context->runStartTime.wMinute = 30;
        context->runStartTime.wSecond = 5;
    }

    fs::path folder_;
};

TEST_F(SessionRecorder, EveryFrameGoesIntoTheRunsRecording)
{
    AppContext context;
    Prepare(&context, folder_);
    EXPECT_EQ(context.recordFile, INVALID_HANDLE_VALUE) << "nothing is opened before the first frame";
    EXPECT_TRUE(fs::is_empty(folder_));
    for (uint8_t fill : {1, 2, 3})
        RecordSkeletonFrame(context, Frame(fill));
    EXPECT_NE(context.recordFile, INVALID_HANDLE_VALUE);
    // Written as it goes: readable while the run goes on.
    const fs::path path = folder_ / "20261222-143005.skel";
    EXPECT_EQ(fs::file_size(path), 3 * sizeof(SkeletonFrame));
    CloseSessionRecording(context);
    EXPECT_EQ(context.recordFile, INVALID_HANDLE_VALUE);
    CloseSessionRecording(context);  // safe to repeat

    const std::string bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 3 * sizeof(SkeletonFrame));
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(bytes[k * sizeof(SkeletonFrame) + 100], static_cast<char>(k + 1));
}

TEST_F(SessionRecorder, TakenNamesGetTheNextSuffixAndStayAsTheyAre)
{
    std::ofstream(folder_ / "20261222-143005.skel") << "earlier";
    std::ofstream(folder_ / "20261222-143005-2.skel") << "earlier too";
    AppContext first;
    Prepare(&first, folder_);
    RecordSkeletonFrame(first, Frame(7));
    AppContext second;  // a second run in the same second, while the first is open
    Prepare(&second, folder_);
    RecordSkeletonFrame(second, Frame(8));
    CloseSessionRecording(first);
    CloseSessionRecording(second);

    EXPECT_EQ(ReadAll(folder_ / "20261222-143005.skel"), "earlier");
    EXPECT_EQ(ReadAll(folder_ / "20261222-143005-2.skel"), "earlier too");
    const std::string third = ReadAll(folder_ / "20261222-143005-3.skel");
    const std::string fourth = ReadAll(folder_ / "20261222-143005-4.skel");
    ASSERT_EQ(third.size(), sizeof(SkeletonFrame));
    ASSERT_EQ(fourth.size(), sizeof(SkeletonFrame));
    EXPECT_EQ(third[0], 7);
    EXPECT_EQ(fourth[0], 8);
}

TEST_F(SessionRecorder, NoFolderMeansNoRecording)
{
    struct Case {
        const char* what;
        fs::path folder;
        bool ends;
    };
    const Case cases[] = {
        {"no RECORD key", fs::path(), false},
        {"a folder that does not exist", folder_ / "missing", true},
    };
    for (const Case& c : cases) {
        AppContext context;
        Prepare(&context, c.folder);
        RecordSkeletonFrame(context, Frame(1));
        RecordSkeletonFrame(context, Frame(2));
        EXPECT_EQ(context.recordFile, INVALID_HANDLE_VALUE) << c.what;
        EXPECT_EQ(context.recordEnded, c.ends) << c.what;
        CloseSessionRecording(context);
    }
    EXPECT_FALSE(fs::exists(folder_ / "missing"));
    EXPECT_TRUE(fs::is_empty(folder_));
}

// The status line of a dialog: a static control with the status id under a
// message-only window, as the program's dialog holds it.
struct StatusLine {
    HWND control = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 100, 10, HWND_MESSAGE,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusControlId)), nullptr, nullptr);
    ~StatusLine() { DestroyWindow(control); }
    HWND Parent() const { return GetAncestor(control, GA_PARENT); }
    std::wstring Text() const
    {
        wchar_t text[128] = {};
        GetWindowTextW(control, text, 128);
        return text;
    }
    void Set(const wchar_t* text) const { SetWindowTextW(control, text); }
};

TEST_F(SessionRecorder, FailuresShowOnceAndEndTheRecording)
{
    StatusLine status;
    ASSERT_NE(status.control, nullptr);

    AppContext missing;
    Prepare(&missing, folder_ / "missing");
    missing.window = status.Parent();
    RecordSkeletonFrame(missing, Frame(1));
    EXPECT_EQ(status.Text(), L"Recording folder not found: nothing is recorded!");
    status.Set(L"other text");
    RecordSkeletonFrame(missing, Frame(2));
    EXPECT_EQ(status.Text(), L"other text") << "shown once";

    // A write that fails: the recording's handle swapped for one that may
    // only read, as a disk that refuses writes would answer.
    AppContext failing;
    Prepare(&failing, folder_);
    failing.window = status.Parent();
    RecordSkeletonFrame(failing, Frame(3));
    ASSERT_NE(failing.recordFile, INVALID_HANDLE_VALUE);
    CloseHandle(failing.recordFile);
    const fs::path path = folder_ / "20261222-143005.skel";
    failing.recordFile = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(failing.recordFile, INVALID_HANDLE_VALUE);
    // As a write that fails part-way leaves it: part of a frame at the end.
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(1000, 'x');
    ASSERT_EQ(fs::file_size(path), sizeof(SkeletonFrame) + 1000);
    RecordSkeletonFrame(failing, Frame(4));
    EXPECT_EQ(status.Text(), L"Couldn't write the recording: recording stopped!");
    EXPECT_EQ(failing.recordFile, INVALID_HANDLE_VALUE) << "released at once";
    EXPECT_TRUE(failing.recordEnded);
    status.Set(L"other text");
    RecordSkeletonFrame(failing, Frame(5));
    EXPECT_EQ(status.Text(), L"other text") << "shown once";
    EXPECT_EQ(failing.recordFile, INVALID_HANDLE_VALUE) << "not opened again";
    CloseSessionRecording(failing);
    EXPECT_EQ(fs::file_size(path), sizeof(SkeletonFrame)) << "the whole frames written stay, the part is cut";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1) << "no new file";
}

}  // namespace
