// The keyboard callback that is also the record of what the user asked for.
// The keyboard thread is the only writer; the frame loop reads the fields
// directly, loading each afresh at every use.
#pragma once

#include <Producer/KeyboardMouseCallback.h>

#include <atomic>
#include <cstdint>

class KbmCB : public Producer::KeyboardMouseCallback {
public:
    std::atomic<bool> done{false};
    // Vertical retraces per buffer swap; never below 1.
    std::atomic<std::int32_t> swapInterval{1};
    std::atomic<bool> showFrameRate{false};

    void keyPress(Producer::KeyCharacter key) override;
    void specialKeyPress(Producer::KeyCharacter key) override;
    void shutdown() override;

protected:
    ~KbmCB() override;
};
