// The frames of one page as Chromium paints them (Page.startScreencast), for a window that
// shows the page. Chromium sends a frame whenever the page's picture changes and waits for
// the acknowledgement of each before it sends the next; the newest frame is kept.
#pragma once

#include "host/PngImage.h"
#include "platform/cdp/CdpConnection.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace host {

class CPageScreencast {
public:
    // Starts the frames of the page of a session; onFrame runs on the connection's dispatcher
    // thread after each frame arrived (to wake the window up).
    CPageScreencast(std::shared_ptr<platform::cdp::CCdpConnection> connection, std::string sessionId,
                    std::function<void()> onFrame);
    // Stops the frames; no onFrame runs after it returned.
    ~CPageScreencast();
    CPageScreencast(const CPageScreencast&) = delete;
    CPageScreencast& operator=(const CPageScreencast&) = delete;

    // The newest frame not taken yet, decoded; false when there is none (or it is no picture).
    bool TakeFrame(ArgbImage& image);
    // When the newest frame was painted, as Chromium tells it (seconds since the epoch).
    double FrameTimestamp() const;
    const std::string& SessionId() const { return m_sessionId; }

private:
    std::shared_ptr<platform::cdp::CCdpConnection> m_connection;
    std::string m_sessionId;
    int m_subscription = 0;
    mutable std::mutex m_mutex;
    std::string m_frame;  // base64 of the newest PNG not taken yet
    double m_timestamp = 0;
};

}  // namespace host
