#include "host/PageScreencast.h"

#include "host/Base64.h"

namespace host {

using platform::cdp::Json;

CPageScreencast::CPageScreencast(std::shared_ptr<platform::cdp::CCdpConnection> connection, std::string sessionId,
                                 std::function<void()> onFrame)
    : m_connection(std::move(connection)), m_sessionId(std::move(sessionId))
{
    m_subscription = m_connection->Subscribe(
        "Page.screencastFrame",
        [this, onFrame = std::move(onFrame)](const std::string&, const Json& params, const std::string&) {
            {
                std::lock_guard lock(m_mutex);
                m_frame = params.value("data", std::string());
                m_timestamp = params.value("metadata", Json::object()).value("timestamp", 0.0);
            }
            m_connection->Post("Page.screencastFrameAck", {{"sessionId", params.value("sessionId", 0)}}, m_sessionId);
            if (onFrame) onFrame();
        },
        m_sessionId);
    // A page in the background paints no frames: the page shown comes to the front.
    m_connection->Post("Page.bringToFront", Json::object(), m_sessionId);
    // The page shown has the keyboard: its caret blinks and :focus styles apply.
    m_connection->Post("Emulation.setFocusEmulationEnabled", {{"enabled", true}}, m_sessionId);
    // PNG: the page's text stays as sharp as Chromium drew it.
    m_connection->Post("Page.startScreencast", {{"format", "png"}, {"everyNthFrame", 1}}, m_sessionId);
}

CPageScreencast::~CPageScreencast()
{
    m_connection->Unsubscribe(m_subscription);
    m_connection->Post("Page.stopScreencast", Json::object(), m_sessionId);
}

bool CPageScreencast::TakeFrame(ArgbImage& image)
{
    std::string frame;
    {
        std::lock_guard lock(m_mutex);
        frame.swap(m_frame);
    }
    if (frame.empty()) return false;
    return DecodePng(DecodeBase64(frame), image);
}

double CPageScreencast::FrameTimestamp() const
{
    std::lock_guard lock(m_mutex);
    return m_timestamp;
}

}  // namespace host
