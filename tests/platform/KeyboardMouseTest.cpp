// The keyboard thread: keys sent through XTEST reach the callback on that
// thread, close requests and a destroyed window reach shutdown(), and no
// callback runs once the last handle to the KeyboardMouse is gone.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "Openbox.h"
#include "PrivateDisplay.h"

#include <Producer/KeyboardMouse.h>
#include <Producer/RenderSurface.h>

#include <Process.h>
#include <XClient.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Producer::KeyCharacter;
using Producer::ref_ptr;

enum class Op { keyPress, keyRelease, specialKeyPress, specialKeyRelease, shutdown };

struct Delivery {
    Op op;
    std::uint32_t key;
    bool operator==(const Delivery& other) const { return op == other.op && key == other.key; }
};

void PrintTo(const Delivery& d, std::ostream* out)
{
    static const char* const names[] = {"keyPress", "keyRelease", "specialKeyPress", "specialKeyRelease", "shutdown"};
    char key[16];
    std::snprintf(key, sizeof key, "0x%X", d.key);
    *out << names[static_cast<int>(d.op)] << "(" << key << ")";
}

// Records every delivery and the thread it came on.
class RecordingCallback : public Producer::KeyboardMouseCallback {
public:
    // The thread the deliveries must come on; set before the thread starts.
    OpenThreads::Thread* keyboardThread = nullptr;
    const std::thread::id mainThread = std::this_thread::get_id();

    void keyPress(KeyCharacter key) override { record(Op::keyPress, key); }
    void keyRelease(KeyCharacter key) override { record(Op::keyRelease, key); }
    void specialKeyPress(KeyCharacter key) override { record(Op::specialKeyPress, key); }
    void specialKeyRelease(KeyCharacter key) override { record(Op::specialKeyRelease, key); }
    void shutdown() override { record(Op::shutdown, Producer::KeyChar_Unknown); }

    // Waits until `count` deliveries have come, then hands them over and forgets them.
    std::vector<Delivery> take(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _arrived.wait_for(lock, timeout, [&] { return _deliveries.size() >= count; });
        return std::exchange(_deliveries, {});
    }

    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _deliveries.size();
    }

    int offThreadDeliveries() const { return _offThread; }

protected:
    ~RecordingCallback() override = default;

private:
    void record(Op op, KeyCharacter key)
    {
        if (std::this_thread::get_id() == mainThread || OpenThreads::Thread::CurrentThread() != keyboardThread)
            ++_offThread;
        std::lock_guard<std::mutex> lock(_mutex);
        _deliveries.push_back({op, static_cast<std::uint32_t>(key)});
        _arrived.notify_all();
    }

    mutable std::mutex _mutex;
    std::condition_variable _arrived;
    std::vector<Delivery> _deliveries;
    std::atomic<int> _offThread{0};
};

class KeyboardMouseTest : public testing::Test {
protected:
    std::unique_ptr<testsupport::XClient> clientConnection = PrivateDisplay::openClient();
    testsupport::XClient& client = *clientConnection;
    // Only the key stream's thread uses this one.
    std::unique_ptr<testsupport::XClient> senderConnection = PrivateDisplay::openClient();
    testsupport::XClient& senderClient = *senderConnection;
    Display* display = client.display();
    ref_ptr<Producer::RenderSurface> surface = new Producer::RenderSurface;
    ref_ptr<RecordingCallback> recorder = new RecordingCallback;
    ref_ptr<Producer::KeyboardMouse> keyboard;
    Window window = 0;

    // Realizes the window and finds it by the title it must carry.
    void realizeWindow()
    {
        surface->useBorder(false);
        ASSERT_TRUE(surface->realize(nullptr, nullptr)) << surface->getRealizeError();
        window = client.waitForWindow(program_invocation_short_name, 5s);
        ASSERT_NE(window, 0u) << "no window titled " << program_invocation_short_name;
    }

    // Starts the keyboard thread on the window, reporting to the recorder.
    void listen()
    {
        keyboard = new Producer::KeyboardMouse(surface.get());
        keyboard->setCallback(recorder.get());
        recorder->keyboardThread = keyboard.get();
        ASSERT_EQ(keyboard->startThread(), 0);
    }

    void realizeAndListen()
    {
        ASSERT_NO_FATAL_FAILURE(realizeWindow());
        ASSERT_NO_FATAL_FAILURE(listen());
    }

    void TearDown() override
    {
        EXPECT_EQ(recorder->offThreadDeliveries(), 0) << "a callback ran off the keyboard thread";
    }
};

struct KeyCase {
    const char* name;
    unsigned long keysym;
    std::vector<unsigned long> modifiers; // held around the key, pressed in this order
    std::vector<Delivery> expected;
};

TEST_F(KeyboardMouseTest, KeysReachTheCallbackOnTheKeyboardThread)
{
    ASSERT_NO_FATAL_FAILURE(realizeAndListen());
    const Delivery shiftDown{Op::specialKeyPress, 0xFFE1}, shiftUp{Op::specialKeyRelease, 0xFFE1};
    const Delivery controlDown{Op::specialKeyPress, 0xFFE3}, controlUp{Op::specialKeyRelease, 0xFFE3};
    const Delivery altDown{Op::specialKeyPress, 0xFFE9}, altUp{Op::specialKeyRelease, 0xFFE9};
    const KeyCase cases[] = {
        {"f", XK_f, {}, {{Op::keyPress, 0x66}, {Op::keyRelease, 0x66}}},
        {"Shift+f", XK_f, {XK_Shift_L}, {shiftDown, {Op::keyPress, 0x46}, {Op::keyRelease, 0x46}, shiftUp}},
        // Ctrl and Alt leave the key's symbol alone; the Windows build matches this.
        {"Ctrl+f", XK_f, {XK_Control_L}, {controlDown, {Op::keyPress, 0x66}, {Op::keyRelease, 0x66}, controlUp}},
        {"Ctrl+Shift+f", XK_f, {XK_Control_L, XK_Shift_L},
         {controlDown, shiftDown, {Op::keyPress, 0x46}, {Op::keyRelease, 0x46}, shiftUp, controlUp}},
        {"Alt+f", XK_f, {XK_Alt_L}, {altDown, {Op::keyPress, 0x66}, {Op::keyRelease, 0x66}, altUp}},
        {"Ctrl+1", XK_1, {XK_Control_L}, {controlDown, {Op::keyPress, 0x31}, {Op::keyRelease, 0x31}, controlUp}},
        {"space", XK_space, {}, {{Op::keyPress, 0x20}, {Op::keyRelease, 0x20}}},
        {"1", XK_1, {}, {{Op::keyPress, 0x31}, {Op::keyRelease, 0x31}}},
        {"Escape", XK_Escape, {}, {{Op::specialKeyPress, 0xFF1B}, {Op::specialKeyRelease, 0xFF1B}}},
        {"Up", XK_Up, {}, {{Op::specialKeyPress, 0xFF52}, {Op::specialKeyRelease, 0xFF52}}},
        {"Down", XK_Down, {}, {{Op::specialKeyPress, 0xFF54}, {Op::specialKeyRelease, 0xFF54}}},
        {"Shift+Up", XK_Up, {XK_Shift_L},
         {shiftDown, {Op::specialKeyPress, 0xFF52}, {Op::specialKeyRelease, 0xFF52}, shiftUp}},
        // The keypad's 8 with Num Lock off (as Xvfb starts) is KP_Up, not Up.
        {"KP_Up", XK_KP_Up, {}, {{Op::specialKeyPress, 0xFF97}, {Op::specialKeyRelease, 0xFF97}}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        client.tapKeyHolding(c.keysym, c.modifiers);
        EXPECT_EQ(recorder->take(c.expected.size(), 5s), c.expected);
    }
    // Nothing beyond what each key should give.
    EXPECT_EQ(recorder->take(1, 100ms), std::vector<Delivery>{});
}

struct CloseCase {
    const char* name;
    bool byWindowId;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class WindowManagerClose : public KeyboardMouseTest, public testing::WithParamInterface<CloseCase> {};

// The window manager's close request goes to the window's creator, the frame
// loop's connection, which hands it on; so the loop keeps swapping meanwhile.
TEST_P(WindowManagerClose, ReachesShutdownWhileTheFrameLoopSwaps)
{
    Openbox openbox(PrivateDisplay::name());
    ASSERT_TRUE(openbox.waitUntilRunning(display, 10s)) << openbox.process().stderrText();
    ASSERT_NO_FATAL_FAILURE(realizeAndListen());
    ASSERT_TRUE(openbox.waitUntilManaged(display, window, 10s)) << openbox.process().stderrText();

    char windowId[32];
    std::snprintf(windowId, sizeof windowId, "0x%lx", window);
    std::vector<std::string> argv{"/usr/bin/wmctrl", "-c", program_invocation_short_name};
    if (GetParam().byWindowId)
        argv = {"/usr/bin/wmctrl", "-i", "-c", windowId};
    testsupport::Process wmctrl({argv, {{"DISPLAY", PrivateDisplay::name()}}, {}});

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (recorder->count() == 0 && std::chrono::steady_clock::now() < deadline) {
        surface->swapBuffers();
        std::this_thread::sleep_for(10ms);
    }
    const auto status = wmctrl.waitFor(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0)) << wmctrl.stderrText();
    // Swap a little longer: one request must give one shutdown.
    for (int i = 0; i < 10; ++i) {
        surface->swapBuffers();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(recorder->take(1, 0ms), (std::vector<Delivery>{{Op::shutdown, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Wmctrl, WindowManagerClose,
                         testing::Values(CloseCase{"byTitle", false}, CloseCase{"byWindowId", true}),
                         testing::PrintToStringParamName());

struct DestroyCase {
    const char* name;
    bool beforeKeyboardStarts;
};

void PrintTo(const DestroyCase& c, std::ostream* out) { *out << c.name; }

class DestroyedWindow : public KeyboardMouseTest, public testing::WithParamInterface<DestroyCase> {};

// Another client destroys the window. Destroyed before the keyboard
// connection selects its events, it sends that connection no DestroyNotify;
// the program must hear of it all the same.
TEST_P(DestroyedWindow, ReachesShutdownOnce)
{
    ASSERT_NO_FATAL_FAILURE(realizeWindow());
    const auto destroy = [&] {
        XDestroyWindow(display, window);
        client.sync();
    };
    if (GetParam().beforeKeyboardStarts)
        destroy();
    ASSERT_NO_FATAL_FAILURE(listen());
    if (!GetParam().beforeKeyboardStarts)
        destroy();

    EXPECT_EQ(recorder->take(1, 5s), (std::vector<Delivery>{{Op::shutdown, 0}}));
    // The frame loop may still swap before it sees the request to stop.
    for (int i = 0; i < 5; ++i)
        surface->swapBuffers();
    EXPECT_EQ(recorder->take(1, 100ms), std::vector<Delivery>{});
}

INSTANTIATE_TEST_SUITE_P(KeyboardMouse, DestroyedWindow,
                         testing::Values(DestroyCase{"whileListening", false},
                                         DestroyCase{"beforeKeyboardStarts", true}),
                         testing::PrintToStringParamName());

// Nothing to read keys from: the thread must not start.
TEST_F(KeyboardMouseTest, NoThreadForASurfaceNeverRealized)
{
    keyboard = new Producer::KeyboardMouse(surface.get());
    keyboard->setCallback(recorder.get());
    EXPECT_NE(keyboard->startThread(), 0);
}

// Counts callbacks, and those that come after the release has returned; takes
// `delay` over each.
class CountingCallback : public Producer::KeyboardMouseCallback {
public:
    std::atomic<int> calls{0};
    std::atomic<int> afterRelease{0};
    std::atomic<bool> released{false};
    std::chrono::microseconds delay{0};

    void keyPress(KeyCharacter) override { count(); }
    void keyRelease(KeyCharacter) override { count(); }
    void specialKeyPress(KeyCharacter) override { count(); }
    void specialKeyRelease(KeyCharacter) override { count(); }
    void shutdown() override { count(); }

protected:
    ~CountingCallback() override = default;

private:
    void count()
    {
        ++calls;
        if (released)
            ++afterRelease;
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
    }
};

TEST_F(KeyboardMouseTest, NoCallbackAfterReleaseWhileKeysStream)
{
    ASSERT_NO_FATAL_FAILURE(realizeWindow());

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ref_ptr<CountingCallback> counter = new CountingCallback;
        ref_ptr<Producer::KeyboardMouse> streamed = new Producer::KeyboardMouse(surface.get());
        streamed->setCallback(counter.get());
        ASSERT_EQ(streamed->startThread(), 0);

        // The sender gives up on its own if a release has not returned within
        // seconds, so a release that waits for the stream to pause still ends.
        std::atomic<bool> stop{false};
        std::atomic<std::int64_t> releaseStarted{0};
        std::thread sender([&] {
            while (!stop) {
                const std::int64_t started = releaseStarted;
                if (started && std::chrono::steady_clock::now().time_since_epoch().count() - started >
                                   std::chrono::nanoseconds(3s).count())
                    break;
                senderClient.tapKey(XK_f);
            }
        });

        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (counter->calls < 200 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        const int beforeRelease = counter->calls;

        const auto start = std::chrono::steady_clock::now();
        releaseStarted = start.time_since_epoch().count();
        streamed = nullptr;
        counter->released = true;
        const auto releaseTook = std::chrono::steady_clock::now() - start;

        std::this_thread::sleep_for(50ms); // keys keep coming meanwhile
        stop = true;
        sender.join();

        EXPECT_GE(beforeRelease, 200) << "keys did not stream before the release";
        EXPECT_EQ(counter->afterRelease, 0);
        EXPECT_LT(releaseTook, 1s) << "the release waited for the key stream to pause";
    }
}

TEST_F(KeyboardMouseTest, ReleaseIsPromptUnderAFloodThatOutlastsIt)
{
    ASSERT_NO_FATAL_FAILURE(realizeWindow());
    // Slow over each key, so the flood keeps the thread's queue from running dry.
    ref_ptr<CountingCallback> counter = new CountingCallback;
    counter->delay = std::chrono::microseconds(200);
    ref_ptr<Producer::KeyboardMouse> flooded = new Producer::KeyboardMouse(surface.get());
    flooded->setCallback(counter.get());
    ASSERT_EQ(flooded->startThread(), 0);

    // Synthetic key presses straight to the window, twice as fast as the slow
    // callback takes them, until well after the release has returned (or, if
    // the release waits for the flood to end, until the cap).
    Display* sender = senderClient.display();
    XEvent press{};
    press.xkey.type = KeyPress;
    press.xkey.display = sender;
    press.xkey.window = window;
    press.xkey.root = DefaultRootWindow(sender);
    press.xkey.keycode = XKeysymToKeycode(sender, XK_f);
    press.xkey.same_screen = True;
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const auto cap = std::chrono::steady_clock::now() + 3s;
        while (!stop && std::chrono::steady_clock::now() < cap) {
            for (int i = 0; i < 10; ++i)
                XSendEvent(sender, window, False, KeyPressMask, &press);
            XFlush(sender);
            std::this_thread::sleep_for(1ms);
        }
        XSync(sender, False);
    });

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (counter->calls < 500 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    const int beforeRelease = counter->calls;

    const auto start = std::chrono::steady_clock::now();
    flooded = nullptr;
    counter->released = true;
    const auto releaseTook = std::chrono::steady_clock::now() - start;
    std::this_thread::sleep_for(100ms); // the flood goes on meanwhile
    stop = true;
    flood.join();

    EXPECT_GE(beforeRelease, 500) << "the flood did not reach the callback";
    EXPECT_EQ(counter->afterRelease, 0);
    EXPECT_LT(releaseTook, 1s) << "the release waited for the flood to end";
}

} // namespace
