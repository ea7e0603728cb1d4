// The card exchange over WinInet against a small scripted server on the
// loopback address in this process: the reply buffer's capacity, the
// directory query without "ADDON", and which failures show the message box.
#include <winsock2.h>
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "output/flashair.h"
#include "tests/fuzz/fuzz_random.h"
#include "win_test_support.h"

namespace {

// One raw HTTP reply per accepted connection, in order; an empty reply
// closes that connection without an answer. Records each request raw.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<std::string> replies) : replies_(std::move(replies))
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = ListenOnLoopback(&port_);
        thread_ = std::thread([this] { Serve(); });
    }

    ~ScriptedServer() { Finish(); }

    // Stops serving and returns every request received, raw.
    std::vector<std::string> Finish()
    {
        if (listener_ != INVALID_SOCKET) {
            closesocket(listener_);  // ends a pending accept
            listener_ = INVALID_SOCKET;
            thread_.join();
            WSACleanup();
        }
        return requests_;
    }

    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string Url(const char* path = "/upload.cgi") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    void Serve()
    {
        for (const std::string& reply : replies_) {
            SOCKET connection = accept(listener_, nullptr, nullptr);
            if (connection == INVALID_SOCKET)
                return;
            requests_.push_back(ReadHttpRequest(connection));
            if (!reply.empty())
                send(connection, reply.data(), static_cast<int>(reply.size()), 0);
            shutdown(connection, SD_BOTH);
            closesocket(connection);
        }
    }

    std::vector<std::string> replies_;
    std::vector<std::string> requests_;
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::thread thread_;
};

std::string Reply(const std::string& status, const std::string& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Presses OK on every message box this process shows while it lives, and
// keeps their texts.
class BoxWatcher {
public:
    BoxWatcher() : thread_([this] { Watch(); }) {}
    ~BoxWatcher() { Finish(); }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    // Boxes that showed the system's warning icon.
    int warningIcons() const { return warningIcons_; }

    // Waits until the boxes shown so far are closed; their texts.
    std::vector<std::wstring> Finish()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return texts_;
    }

private:
    static BOOL CALLBACK FindBox(HWND window, LPARAM param)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (process == GetCurrentProcessId() && std::wcscmp(name, L"#32770") == 0 && IsWindowVisible(window)) {
            *reinterpret_cast<HWND*>(param) = window;
            return FALSE;
        }
        return TRUE;
    }

    static BOOL CALLBACK FindIcon(HWND child, LPARAM param)
    {
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
            return TRUE;
        *reinterpret_cast<HICON*>(param) = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        return FALSE;
    }

    void Watch()
    {
        // One more look after the stop: a box may have just come up.
        for (bool last = false; !last;) {
            last = stop_;
            HWND box = nullptr;
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
            if (box != nullptr) {
                wchar_t text[512] = {};
                GetDlgItemTextW(box, 0xFFFF, text, 512);
                texts_.push_back(text);
                HICON icon = nullptr;
                EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&icon));
                warningIcons_ += icon != nullptr && icon == LoadIconW(nullptr, IDI_WARNING) ? 1 : 0;
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                while (IsWindow(box))
                    Sleep(10);
            }
            Sleep(20);
        }
    }

    std::atomic<bool> stop_{false};
    std::vector<std::wstring> texts_;
    int warningIcons_ = 0;
    std::thread thread_;
};

std::string ClosedPortUrl()
{
    ScriptedServer server({});  // a free port, closed again when the server is gone
    return server.Url();
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

const std::string kFortyBytes = "SUCCESS" + std::string(33, '+');
const wchar_t kMessageStart[] = L"FlashAir\u3068\u306e\u901a\u4fe1\u306b\u5931\u6557\u3057\u307e\u3057\u305f[";

TEST(GetUrlIntoBuffer, ReadsAtMostCapacityAndZeroTerminatesOnlyWhenThereIsRoom)
{
    // reply body, capacity, bytes expected in the buffer (zero included)
    struct Case {
        std::string body;
        size_t capacity;
        std::string expected;
    };
    const Case cases[] = {
        {kFortyBytes, 16, kFortyBytes.substr(0, 16)},
        {"SUCCESS", 16, std::string("SUCCESS\0", 8)},
        {"", 16, std::string(1, '\0')},
        {"0123456789abcdef", 16, "0123456789abcdef"},
        {"0123456789abcdef", 4, "0123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + " in " + std::to_string(c.capacity));
        ScriptedServer server({Reply("200 OK", c.body)});
        std::vector<char> buffer(c.capacity + 8, '#');
        EXPECT_TRUE(GetUrlIntoBuffer(server.Url().c_str(), buffer.data(), c.capacity, false));
        EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected);
        for (size_t i = c.expected.size(); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " written";
    }
}

// Replies no card gives: no status line, lying or absurd lengths, broken
// chunks, NUL bytes and very long lines, from a fixed seed.
std::string HostileReply(FuzzRandom& rng)
{
    auto randomBytes = [&rng](size_t size) {
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng.Bits32());
        return bytes;
    };
    const std::string body = rng.OneIn(4) ? randomBytes(rng.Below(100000)) : "SUCCESS" + randomBytes(rng.Below(40));
    switch (rng.Below(8)) {
    case 0:
        return randomBytes(1 + rng.Below(2000));
    case 1:
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 1 + rng.Below(100000)) +
               "\r\nConnection: close\r\n\r\n" + body;  // fewer bytes than announced
    case 2:
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::string(rng.OneIn(2) ? "-5" : "99999999999999999999") +
               "\r\nConnection: close\r\n\r\n" + body;
    case 3:
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
               std::string(rng.OneIn(2) ? "FFFFFFFF" : "zz") + "\r\n" + body;
    case 4:
        return "HTTP/1.1 200 OK\r\nX-Long: " + std::string(20000 + rng.Below(100000), 'h') + "\r\n\r\n" + body;
    case 5:
        return std::string("HTTP/1.1 200 OK\r\nX-Nul: a\0b\r\nConnection: close\r\n\r\n", 47) + body;
    case 6:
        return "HTTP/1.1 " + std::to_string(rng.Below(1000)) + " Odd\r\n";  // no end of the headers
    default:
        return "HTTP/1.0 200 OK\r\n\r\n" + body;  // ends when the connection does
    }
}

TEST(GetUrlIntoBuffer, HostileRepliesStayWithinTheBuffer)
{
    for (uint64_t n = 0; n < 100; ++n) {
        SCOPED_TRACE("hostile reply " + std::to_string(n));
        FuzzRandom rng(14, n);
        ScriptedServer server({HostileReply(rng)});
        char buffer[16 + 16];
        std::memset(buffer, '#', sizeof buffer);
        // Whether the reply counts as one is the internet layer's choice;
        // nothing may land past the capacity either way.
        GetUrlIntoBuffer(server.Url().c_str(), buffer, 16, false);
        for (size_t i = 16; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], '#') << "byte " << i << " written";
    }
}

TEST(GetUrlIntoBuffer, AnErrorStatusIsNoFailure)
{
    ScriptedServer server({Reply("404 Not Found", "gone")});
    char buffer[16];
    EXPECT_TRUE(GetUrlIntoBuffer(server.Url().c_str(), buffer, sizeof buffer, false));
    EXPECT_STREQ(buffer, "gone");
}

TEST(UploadToCard, WithoutAddonTheQueryEndsInASlash)
{
    ScriptedServer server({Reply("200 OK", "SUCCESS"), Reply("200 OK", "<h1>Success</h1>")});
    const unsigned char content[3] = {0, 1, 0};
    EXPECT_TRUE(UploadToCard(server.Url().c_str(), "REMOTE.LOG", content, sizeof content, false, false));
    const std::vector<std::string> requests = server.Finish();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(StartsWith(requests[0], "GET /upload.cgi?WRITEPROTECT=OFF&UPDIR=/ HTTP/1.1\r\n")) << requests[0];
    EXPECT_TRUE(StartsWith(requests[1], "POST /upload.cgi HTTP/1.0\r\n")) << requests[1];
}

TEST(UploadToCard, ShowErrorsSilencesOnlyTheDirectoryRequest)
{
    // card, showErrors, boxes shown
    struct Case {
        const char* card;
        bool showErrors;
        size_t boxes;
    };
    const Case cases[] = {
        {"closed port", false, 0},
        {"closed port", true, 1},
        {"drops the upload", false, 1},
        {"drops the upload", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card) + (c.showErrors ? ", errors shown" : ", errors not shown"));
        const bool closed = std::strcmp(c.card, "closed port") == 0;
        ScriptedServer server(closed ? std::vector<std::string>{} : std::vector<std::string>{Reply("200 OK", "SUCCESS"), ""});
        const std::string url = closed ? ClosedPortUrl() : server.Url();
        BoxWatcher watcher;
        const unsigned char content[16] = {};
        EXPECT_FALSE(UploadToCard(url.c_str(), "REMOTE.LOG", content, sizeof content, true, c.showErrors));
        const std::vector<std::wstring> texts = watcher.Finish();
        ASSERT_EQ(texts.size(), c.boxes);
        EXPECT_EQ(watcher.warningIcons(), static_cast<int>(c.boxes));
        for (const std::wstring& text : texts) {
            EXPECT_EQ(text.compare(0, std::wcslen(kMessageStart), kMessageStart), 0);
            EXPECT_GT(text.size(), std::wcslen(kMessageStart) + 1) << "an error text in the brackets";
            EXPECT_EQ(text.back(), L']');
            EXPECT_GT(text[text.size() - 2], L' ') << "the line break of the system text is trimmed";
        }
    }
}

TEST(UploadToCard, HostileUploadRepliesEndTheExchange)
{
    // Each upload either succeeds or shows its one box; none hangs.
    const unsigned char content[128] = {};
    int failures = 0;
    BoxWatcher watcher;
    for (uint64_t n = 0; n < 20; ++n) {
        SCOPED_TRACE("hostile upload reply " + std::to_string(n));
        FuzzRandom rng(15, n);
        ScriptedServer server({Reply("200 OK", "SUCCESS"), HostileReply(rng)});
        failures += UploadToCard(server.Url().c_str(), "SERVO.LOG", content, sizeof content, true, false) ? 0 : 1;
        EXPECT_EQ(server.Finish().size(), 2u);
    }
    EXPECT_EQ(watcher.Finish().size(), static_cast<size_t>(failures));
}

TEST(UploadToCard, LeavesNoHandleBehindOnAnyPath)
{
    // Successful uploads, a status 500, refusals and an unreachable card, all
    // without boxes, and one dropped upload whose box is pressed.
    const unsigned char content[128] = {};
    auto round = [&content](int times) {
        std::vector<std::string> replies;
        for (int i = 0; i < times; ++i) {
            replies.push_back(Reply("200 OK", "SUCCESS"));
            replies.push_back(Reply("500 Internal Server Error", "no"));
            replies.push_back(Reply("200 OK", "ERROR"));
        }
        replies.push_back(Reply("200 OK", "SUCCESS"));
        replies.push_back("");
        ScriptedServer server(replies);
        const std::string url = server.Url();
        const std::string closed = ClosedPortUrl();
        BoxWatcher watcher;
        for (int i = 0; i < times; ++i) {
            UploadToCard(url.c_str(), "SERVO.LOG", content, sizeof content, true, false);
            UploadToCard(url.c_str(), "SERVO.LOG", content, sizeof content, true, false);
            UploadToCard(closed.c_str(), "SERVO.LOG", content, sizeof content, true, false);
        }
        UploadToCard(url.c_str(), "SERVO.LOG", content, sizeof content, true, false);
        return watcher.Finish().size();
    };
    // Wine's internet layer hands out the lowest free handle value, so a
    // session opened after the rounds gets the value of one opened before
    // them only when every internet handle of the rounds was closed.
    auto probeSession = [] {
        HINTERNET session = InternetOpenA(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        InternetCloseHandle(session);
        return session;
    };
    EXPECT_EQ(round(2), 1u);  // the internet layer sets itself up on first use
    DWORD before = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
    const HINTERNET first = probeSession();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(round(10), 1u);
    EXPECT_EQ(probeSession(), first) << "internet handles left open";
    DWORD after = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
    EXPECT_LE(after, before + 2) << "system handles before " << before << ", after " << after;
}

}  // namespace
