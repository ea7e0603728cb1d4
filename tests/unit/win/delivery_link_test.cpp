// The delivery thread through the real file and internet functions: local
// files byte for byte with the latest frame winning, status texts through
// the hook instead of a box, a stop that cancels a request the card never
// answers, and nothing left behind.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/delivery_link.h"
#include "output/output_files.h"
#include "win_test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& path)
{
    return ReadFileBytes(path);
}

template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(5);
    }
    return true;
}

// A port that takes connections into its backlog and never answers.
class MuteCard {
public:
    MuteCard()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = ListenOnLoopback(&port_);
    }
    ~MuteCard()
    {
        closesocket(listener_);
        WSACleanup();
    }
    MuteCard(const MuteCard&) = delete;
    MuteCard& operator=(const MuteCard&) = delete;
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload.cgi"; }

private:
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
};

// A card that answers each request on a connection of its own: the
// directory request with getBody after getDelayMs, an upload at once.
// Keeps every request's first line and when it arrived.
class PacedCard {
public:
    PacedCard(std::string getBody, DWORD getDelayMs) : getBody_(std::move(getBody)), getDelayMs_(getDelayMs)
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = ListenOnLoopback(&port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PacedCard()
    {
        stop_ = true;
        closesocket(listener_);  // ends a pending accept
        thread_.join();
        WSACleanup();
    }
    PacedCard(const PacedCard&) = delete;
    PacedCard& operator=(const PacedCard&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload.cgi"; }
    struct Request {
        std::string line;
        ULONGLONG at;
    };
    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }

private:
    void Serve()
    {
        while (!stop_) {
            SOCKET connection = accept(listener_, nullptr, nullptr);
            if (connection == INVALID_SOCKET)
                return;
            const std::string request = ReadHttpRequest(connection);
            {
                std::lock_guard<std::mutex> hold(lock_);
                requests_.push_back({request.substr(0, request.find("\r\n")), GetTickCount64()});
            }
            const bool get = request.compare(0, 4, "GET ") == 0;
            if (get)
                for (DWORD waited = 0; waited < getDelayMs_ && !stop_; waited += 20)
                    Sleep(20);
            const std::string body = get ? getBody_ : "<h1>Success</h1>";
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                      "\r\nConnection: close\r\n\r\n" + body;
            send(connection, reply.data(), static_cast<int>(reply.size()), 0);
            shutdown(connection, SD_BOTH);
            closesocket(connection);
        }
    }
    std::string getBody_;
    DWORD getDelayMs_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Request> requests_;
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::thread thread_;
};

std::string ClosedPortUrl()
{
    MuteCard card;  // a free port, closed again when the card is gone
    return card.Url();
}

std::atomic<int> g_hookCalls{0};
void CountHook(void*) { ++g_hookCalls; }

class DeliveryLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        previous_ = fs::current_path();
        work_ = fs::temp_directory_path() /
                ("dantrel-link-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
        fs::create_directories(work_ / "ADDON");
        fs::current_path(work_);
        lstrcpyA(context_.directory, ".\\");
        context_.outputType = 1;
        context_.link.statusHook = CountHook;
        g_hookCalls = 0;
    }
    void TearDown() override
    {
        StopDeliveryLink(context_);
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }
    void UseCard(const std::string& url)
    {
        context_.outputType = 2;
        lstrcpyA(context_.cardUrl, url.c_str());
    }
    std::wstring Status()
    {
        wchar_t text[320] = {};
        return TakeLinkStatus(context_, text, 320) ? text : L"";
    }

    fs::path previous_;
    fs::path work_;
    AppContext context_;
};

TEST_F(DeliveryLinkTest, LocalFilesGetTheBytesOfTodayAndTheLatestFrameWins)
{
    // Longer files than the content keep their tails, as without the link.
    std::ofstream(work_ / "ADDON" / "SERVO.LOG", std::ios::binary) << std::string(200, 'x');
    ASSERT_TRUE(StartDeliveryLink(context_));
    const Bytes marker = {0xFE, 0xFF, 0x8B, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(WriteOutputFile("REMOTE.LOG", marker.size(), marker.data(), context_));
    Bytes frame(128);
    for (int n = 0; n < 300; ++n) {
        frame[0] = static_cast<uint8_t>(n);
        frame[127] = static_cast<uint8_t>(n >> 8);
        EXPECT_TRUE(WriteOutputFile("SERVO.LOG", frame.size(), frame.data(), context_));
    }
    ASSERT_TRUE(WaitFor([this] {
        const DeliveryLinkCounts c = LinkCounts(context_);
        return c.delivered + c.replaced == c.handedOver;
    }, 10000));
    const DeliveryLinkCounts counts = LinkCounts(context_);
    EXPECT_EQ(counts.handedOver, 301u);
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_GE(counts.delivered, 2u) << "the marker and at least the last frame";
    StopDeliveryLink(context_);
    EXPECT_EQ(context_.link.running, nullptr);

    EXPECT_EQ(ReadBytes(work_ / "ADDON" / "REMOTE.LOG"), marker);
    Bytes expected = frame;
    expected.resize(200, 'x');
    EXPECT_EQ(ReadBytes(work_ / "ADDON" / "SERVO.LOG"), expected);
    EXPECT_EQ(g_hookCalls, 0) << "local files bring no status text";
    // Without a link the files go out on the caller's thread again.
    EXPECT_TRUE(WriteOutputFile("REMOTE.LOG", 16, Bytes(16).data(), context_));
    EXPECT_EQ(ReadBytes(work_ / "ADDON" / "REMOTE.LOG"), Bytes(16));
}

TEST_F(DeliveryLinkTest, AnUnreachableCardIsReportedThroughTheHookWithThePlatformsText)
{
    UseCard(ClosedPortUrl());
    ASSERT_TRUE(StartDeliveryLink(context_));
    const Bytes frame(128);
    EXPECT_TRUE(WriteOutputFile("SERVO.LOG", frame.size(), frame.data(), context_));
    ASSERT_TRUE(WaitFor([] { return g_hookCalls > 0; }, 20000));
    EXPECT_EQ(Status(), L"Card not answering, trying again [The attempt to connect to the server failed.]");
    EXPECT_EQ(Status(), L"") << "a text is taken once";
    // The same failure again is not told again.
    EXPECT_TRUE(WriteOutputFile("SERVO.LOG", frame.size(), frame.data(), context_));
    ASSERT_TRUE(WaitFor([this] { return LinkCounts(context_).failed == 2; }, 20000));
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_EQ(fs::directory_iterator(work_ / "ADDON"), fs::directory_iterator()) << "nothing written locally";
}

TEST_F(DeliveryLinkTest, StopCancelsARequestTheCardNeverAnswers)
{
    MuteCard card;
    UseCard(card.Url());
    ASSERT_TRUE(StartDeliveryLink(context_));
    const Bytes frame(128);
    WriteOutputFile("SERVO.LOG", frame.size(), frame.data(), context_);
    ASSERT_TRUE(WaitFor([this] { return LinkCounts(context_).connections == 1; }, 5000));
    Sleep(100);  // into the directory request
    const ULONGLONG start = GetTickCount64();
    StopDeliveryLink(context_);
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_EQ(context_.link.running, nullptr);
    // The drain and the cancel, not the 5 s time-out on top: under Wine the
    // request goes on until its time-out, and the thread then ends alone.
    EXPECT_GE(took, kLinkDrainMs - 50);
    EXPECT_LT(took, kLinkDrainMs + 1000);
    EXPECT_EQ(g_hookCalls, 0) << "a cancelled request is no failure to tell";
}

TEST_F(DeliveryLinkTest, StartAndStopLeaveNoHandleBehind)
{
    const std::string closed = ClosedPortUrl();
    auto cycle = [&] {
        UseCard(closed);
        ASSERT_TRUE(StartDeliveryLink(context_));
        const Bytes frame(128);
        WriteOutputFile("SERVO.LOG", frame.size(), frame.data(), context_);
        ASSERT_TRUE(WaitFor([this] { return LinkCounts(context_).failed == 1; }, 20000));
        StopDeliveryLink(context_);
        context_.outputType = 1;
        ASSERT_TRUE(StartDeliveryLink(context_));
        WriteOutputFile("SERVO.LOG", frame.size(), frame.data(), context_);
        StopDeliveryLink(context_);
    };
    cycle();  // the internet layer sets itself up on first use
    DWORD before = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
    for (int i = 0; i < 10; ++i)
        cycle();
    DWORD after = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
    EXPECT_LE(after, before + 2) << "system handles before " << before << ", after " << after;
}

TEST_F(DeliveryLinkTest, ALongDirectoryReplyThatBeginsWithSuccessIsASuccess)
{
    // Judged by its beginning, as without the link: more than the 64 KiB a
    // kept connection reads on costs a new connection, not a refusal.
    PacedCard card("SUCCESS" + std::string(70 * 1024, ' '), 0);
    UseCard(card.Url());
    ASSERT_TRUE(StartDeliveryLink(context_));
    const Bytes frame(128, 7);
    EXPECT_TRUE(WriteOutputFile("SERVO.LOG", frame.size(), frame.data(), context_));
    ASSERT_TRUE(WaitFor([this] { return LinkCounts(context_).delivered + LinkCounts(context_).failed == 1; }, 20000));
    const DeliveryLinkCounts counts = LinkCounts(context_);
    EXPECT_EQ(counts.delivered, 1u);
    EXPECT_EQ(counts.failed, 0u);
    const auto requests = card.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].line, "GET /upload.cgi?WRITEPROTECT=OFF&UPDIR=/ADDON HTTP/1.1");
    EXPECT_EQ(requests[1].line, "POST /upload.cgi HTTP/1.1");
    EXPECT_EQ(Status(), L"") << "no failure told";
}

TEST_F(DeliveryLinkTest, NothingOfAnAbandonedThreadReachesTheCardOnceStopped)
{
    // The card answers the directory request only after the drain and the
    // cancel are over: the thread is left inside the platform's call, which
    // returns later with the card's "SUCCESS". It must not upload then,
    // when the reset may already have gone out, and it frees its record.
    PacedCard card("SUCCESS", kLinkDrainMs + 1500);
    UseCard(card.Url());
    ASSERT_TRUE(StartDeliveryLink(context_));
    const Bytes frame(128, 9);
    WriteOutputFile("SERVO.LOG", frame.size(), frame.data(), context_);
    ASSERT_TRUE(WaitFor([&card] { return card.Requests().size() == 1; }, 5000));
    DeliveryLinkCounts counts;
    StopDeliveryLink(context_, &counts);
    const ULONGLONG stopped = GetTickCount64();
    EXPECT_EQ(context_.link.running, nullptr);
    EXPECT_EQ(counts.handedOver, 1u);
    EXPECT_EQ(counts.delivered, 0u);
    // Past the card's answer and well past the time a POST would take.
    Sleep(2500);
    for (const auto& request : card.Requests())
        EXPECT_FALSE(request.line.compare(0, 5, "POST ") == 0 && request.at >= stopped)
            << request.line << " " << request.at - stopped << " ms after the stop";
    EXPECT_EQ(card.Requests().size(), 1u) << "the directory request alone";
}

TEST_F(DeliveryLinkTest, TheFinalCountsIncludeWhatTheDrainSent)
{
    ASSERT_TRUE(StartDeliveryLink(context_));
    const Bytes frame(128, 3);
    for (int n = 0; n < 50; ++n)
        WriteOutputFile("SERVO.LOG", frame.size(), frame.data(), context_);
    WriteOutputFile("REMOTE.LOG", 16, Bytes(16).data(), context_);
    DeliveryLinkCounts counts;
    StopDeliveryLink(context_, &counts);
    EXPECT_EQ(counts.handedOver, 51u);
    EXPECT_EQ(counts.delivered + counts.replaced, 51u) << "every file delivered or replaced by the stop";
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_EQ(ReadBytes(work_ / "ADDON" / "REMOTE.LOG"), Bytes(16));
}

}  // namespace
