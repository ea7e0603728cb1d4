#include "output/delivery_link.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "output/card_connection.h"
#include "output/card_http.h"
#include "output/delivery_slots.h"
#include "output/output_files.h"
#include "output/output_format.h"
#include "output/robot_served.h"

namespace {

constexpr DWORD kReportPeriodMs = 1000;
// After the drain, how long a cancelled request may take to return. Closing
// its handles ends it at once on Windows; Wine's internet layer goes on
// waiting for the card until the request's time-out, so the thread is then
// left to end on its own and to free its record itself.
constexpr DWORD kCancelWaitMs = 500;
constexpr size_t kStatusLength = 320;
const char kServoFileName[] = "SERVO.LOG";

}  // namespace

struct DeliveryLink {
    CRITICAL_SECTION lock;  // for everything below up to the thread's own part
    DeliverySlots slots;
    bool stopping = false;
    bool dropWaiting = false;  // the drain is over: what still waits is not sent
    bool finished = false;     // the thread is about to end
    bool abandoned = false;    // nobody waits for the thread: it frees the record
    wchar_t status[kStatusLength] = {};
    bool statusWaiting = false;
    uint64_t delivered = 0;
    uint64_t failed = 0;
    // With [VIEW] ROBOT=1: the arrival of the sensor frame of the SERVO.LOG
    // waiting (a newer one replaces it with its own), and the servo frames
    // delivered, for the status line (output/robot_rate.h).
    bool timeServo = false;
    uint64_t servoArrivalUs = 0;
    RobotDeliveries servoDeliveries;

    HANDLE wake = nullptr;    // auto-reset: a file waits, or stop
    HANDLE thread = nullptr;
    HWND window = nullptr;
    void (*statusHook)(void* user) = nullptr;
    void* statusHookUser = nullptr;

    // Copies of the settings, so that the thread never reads the context.
    bool toCard = false;
    char directory[kDirectoryLength] = {};
    char cardUrl[kCardUrlLength] = {};

    // The thread's own part.
    CardConnection card;
    bool failing = false;        // the last card delivery failed
    uint64_t periodDelivered = 0;
    uint64_t periodReplacedStart = 0;
    bool reportedRate = false;   // the last text was a rate above zero
    wchar_t lastFailure[kStatusLength] = {};
};

namespace {

void Lock(DeliveryLink& link) { EnterCriticalSection(&link.lock); }
void Unlock(DeliveryLink& link) { LeaveCriticalSection(&link.lock); }

// Keeps the text for the dialog's thread and tells the hook, outside the
// lock. Never a SendMessage: the dialog's thread may be waiting for this
// thread at teardown.
void Report(DeliveryLink& link, const wchar_t* text)
{
    Lock(link);
    lstrcpynW(link.status, text, static_cast<int>(kStatusLength));
    link.statusWaiting = true;
    Unlock(link);
    if (link.statusHook)
        link.statusHook(link.statusHookUser);
    else if (link.window)
        PostMessageW(link.window, kLinkStatusMessage, 0, 0);
}

void ReportFailure(DeliveryLink& link, const CardResult& result)
{
    wchar_t text[kStatusLength];
    if (result.outcome == CardOutcome::Refused) {
        lstrcpyW(text, L"Card refused the upload folder, trying again");
    } else {
        wchar_t errorText[kErrorTextCapacity];
        TakeCardErrorText(result.errorCode, errorText);
        wsprintfW(text, L"Card not answering, trying again [%s]", errorText);
    }
    link.failing = true;
    link.reportedRate = false;
    // Once for each new failure, not for every file that meets it.
    if (std::wcscmp(text, link.lastFailure) != 0) {
        lstrcpyW(link.lastFailure, text);
        Report(link, text);
    }
}

void ReportRecovery(DeliveryLink& link)
{
    link.failing = false;
    link.lastFailure[0] = L'\0';
    Report(link, L"Card: delivering again");
}

// Once a period: how many servo frames reached the card, and how many newer
// ones replaced waiting ones. Only frames count, so that a run without a
// sensor keeps its "No ready Kinect found!" after the start marker.
void ReportRate(DeliveryLink& link)
{
    Lock(link);
    const uint64_t replaced = link.slots.replaced - link.periodReplacedStart;
    link.periodReplacedStart = link.slots.replaced;
    Unlock(link);
    const uint64_t delivered = link.periodDelivered;
    link.periodDelivered = 0;
    if (!link.toCard || link.failing || (delivered == 0 && !link.reportedRate))
        return;
    wchar_t text[kStatusLength];
    const wchar_t* unit = delivered == 1 ? L"frame" : L"frames";
    if (replaced > 0)
        wsprintfW(text, L"Card: %lu %s/s, %lu replaced by newer ones", static_cast<unsigned long>(delivered), unit,
                  static_cast<unsigned long>(replaced));
    else
        wsprintfW(text, L"Card: %lu %s/s", static_cast<unsigned long>(delivered), unit);
    link.reportedRate = delivered > 0;
    Report(link, text);
}

// arrivedUs: the arrival of the file's sensor frame, for a SERVO.LOG.
void Deliver(DeliveryLink& link, const DeliverySlot& file, uint64_t arrivedUs)
{
    bool ok;
    if (link.toCard) {
        const CardResult result = SendFileToCard(link.card, link.cardUrl, file.name.c_str(), file.content.data(),
                                                 file.content.size());
        ok = result.outcome == CardOutcome::Delivered;
        if (ok && link.failing)
            ReportRecovery(link);
        else if (!ok && result.outcome != CardOutcome::Cancelled)
            ReportFailure(link, result);
    } else {
        // Under the lock, so that once StopDeliveryLink has given up what
        // waits, no write of this thread can land after the reset.
        Lock(link);
        const bool dropped = link.dropWaiting;
        ok = !dropped &&
             WriteLocalOutputFile(link.directory, file.name.c_str(), file.content.size(), file.content.data());
        Unlock(link);
        if (dropped)
            return;
    }
    const bool servo = ok && file.name == kServoFileName;
    if (servo)
        ++link.periodDelivered;
    const uint64_t deliveredUs = servo && link.timeServo ? RobotClockMicroseconds() : 0;
    Lock(link);
    ++(ok ? link.delivered : link.failed);
    if (deliveredUs)
        NoteRobotDelivery(&link.servoDeliveries, deliveredUs, arrivedUs);
    Unlock(link);
}

void FreeLink(DeliveryLink* link)
{
    if (link->wake)
        CloseHandle(link->wake);
    DestroyCardConnection(link->card);
    DeleteCriticalSection(&link->lock);
    delete link;
}

void DeliverWhatWaits(DeliveryLink& link);

DWORD WINAPI DeliveryThread(void* parameter)
{
    DeliveryLink& link = *static_cast<DeliveryLink*>(parameter);
    DeliverWhatWaits(link);
    Lock(link);
    link.finished = true;
    const bool abandoned = link.abandoned;
    Unlock(link);
    if (abandoned)
        FreeLink(&link);
    return 0;
}

void DeliverWhatWaits(DeliveryLink& link)
{
    DWORD periodStart = GetTickCount();
    DeliverySlot file;
    for (;;) {
        Lock(link);
        if (link.dropWaiting) {
            Unlock(link);
            return;
        }
        const bool got = TakeNextFile(link.slots, &file);
        const uint64_t arrivedUs = link.servoArrivalUs;
        const bool stopping = link.stopping;
        Unlock(link);
        if (got)
            Deliver(link, file, arrivedUs);
        else if (stopping)
            return;

        DWORD elapsed = GetTickCount() - periodStart;
        if (elapsed >= kReportPeriodMs) {
            ReportRate(link);
            periodStart += kReportPeriodMs * (elapsed / kReportPeriodMs);
            elapsed = GetTickCount() - periodStart;
        }
        if (!got)
            WaitForSingleObject(link.wake, elapsed < kReportPeriodMs ? kReportPeriodMs - elapsed : 0);
    }
}

}  // namespace

bool StartDeliveryLink(AppContext& context)
{
    if (context.link.running)
        return true;
    DeliveryLink* link = new (std::nothrow) DeliveryLink;
    if (!link)
        return false;
    InitializeCriticalSection(&link->lock);
    InitCardConnection(link->card);
    link->window = context.window;
    link->statusHook = context.link.statusHook;
    link->statusHookUser = context.link.statusHookUser;
    link->toCard = OutputGoesToCard(context.outputType);
    link->timeServo = context.robotPanel;
    std::memcpy(link->directory, context.directory, sizeof link->directory);
    std::memcpy(link->cardUrl, context.cardUrl, sizeof link->cardUrl);
    link->directory[kDirectoryLength - 1] = '\0';
    link->cardUrl[kCardUrlLength - 1] = '\0';
    link->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (link->wake)
        link->thread = CreateThread(nullptr, 0, DeliveryThread, link, 0, nullptr);
    if (!link->thread) {
        FreeLink(link);
        return false;
    }
    context.link.running = link;
    return true;
}

bool HandOverToLink(AppContext& context, const char* name, size_t length, const void* content)
{
    DeliveryLink* link = context.link.running;
    if (!link)
        return false;
    Lock(*link);
    HandOverFile(link->slots, name, content, length);
    if (std::strcmp(name, kServoFileName) == 0)
        link->servoArrivalUs = context.frameArrivalUs;
    Unlock(*link);
    SetEvent(link->wake);
    return true;
}

namespace {

DeliveryLinkCounts CountsOf(DeliveryLink& link)
{
    DeliveryLinkCounts counts;
    Lock(link);
    counts.handedOver = link.slots.handedOver;
    counts.replaced = link.slots.replaced;
    counts.delivered = link.delivered;
    counts.failed = link.failed;
    Unlock(link);
    EnterCriticalSection(&link.card.guard);
    counts.connections = link.card.connectionsMade;
    LeaveCriticalSection(&link.card.guard);
    return counts;
}

}  // namespace

void StopDeliveryLink(AppContext& context, DeliveryLinkCounts* finalCounts)
{
    DeliveryLink* link = context.link.running;
    if (!link)
        return;
    context.link.running = nullptr;
    Lock(*link);
    link->stopping = true;
    Unlock(*link);
    SetEvent(link->wake);
    if (WaitForSingleObject(link->thread, kLinkDrainMs) != WAIT_OBJECT_0) {
        // What still waits is given up; a request under way is cancelled.
        Lock(*link);
        link->dropWaiting = true;
        Unlock(*link);
        CancelCardConnection(link->card);
        if (WaitForSingleObject(link->thread, kCancelWaitMs) != WAIT_OBJECT_0) {
            // Still inside the platform's call, whose handles are closed: the
            // thread frees the record when the call returns, which may be
            // the moment the lock is left, so all that is needed of the
            // record is taken first.
            HANDLE thread = link->thread;
            const DeliveryLinkCounts counts = CountsOf(*link);
            Lock(*link);
            const bool finished = link->finished;
            link->abandoned = !finished;
            Unlock(*link);
            if (!finished) {
                CloseHandle(thread);
                if (finalCounts)
                    *finalCounts = counts;
                return;
            }
            WaitForSingleObject(link->thread, INFINITE);  // only its last lines are left
        }
    }
    if (finalCounts)
        *finalCounts = CountsOf(*link);
    CloseHandle(link->thread);
    FreeLink(link);
}

bool TakeLinkStatus(AppContext& context, wchar_t* text, size_t capacity)
{
    DeliveryLink* link = context.link.running;
    if (!link || capacity == 0)
        return false;
    Lock(*link);
    const bool waiting = link->statusWaiting;
    if (waiting)
        lstrcpynW(text, link->status, static_cast<int>(capacity));
    link->statusWaiting = false;
    Unlock(*link);
    return waiting;
}

DeliveryLinkCounts LinkCounts(AppContext& context)
{
    DeliveryLink* link = context.link.running;
    return link ? CountsOf(*link) : DeliveryLinkCounts();
}

bool LinkRobotServed(AppContext& context, uint64_t nowUs, RobotServed* served)
{
    DeliveryLink* link = context.link.running;
    if (!link)
        return false;
    Lock(*link);
    *served = RobotServedLastSecond(link->servoDeliveries, nowUs);
    Unlock(*link);
    return true;
}
