// The browser on a desktop: one real window (SDL2) that shows a browser window as the window
// stand-in lays it out (address line, tab strip, explorer bar, status bar with its panes)
// around the active tab's page, which headless Chromium paints and streams as frames.
//
// Input over the page goes to Chromium (mouse, wheel, keys, typed text, copy and paste);
// input over the chrome goes to the stand-in's windows as window messages, so the status
// pane, the explorer bar's link, the tab strip and the address line work as they would in the
// old browser. The pointer takes the shape the page or the window under it asks for, and the
// window's title is the page's title. Resizing the window lays the browser out again and
// resizes the page.
#pragma once

#include "host/BrowserWindow.h"
#include "host/PageScreencast.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace host {

class CDesktopWindow {
public:
    // Opens the window at the browser window's size; throws std::runtime_error when there is
    // no display to open it on.
    explicit CDesktopWindow(CBrowserWindow& browser);
    ~CDesktopWindow();
    CDesktopWindow(const CDesktopWindow&) = delete;
    CDesktopWindow& operator=(const CDesktopWindow&) = delete;

    // Shows the browser and hands it the user's input until the window is closed, the last
    // tab is closed, Chromium ends, or `stop` is set. Call it on the thread that made it.
    void Run(const std::atomic<bool>& stop);

private:
    enum class Focus { Page, Address };
    enum class Area { None, Page, Chrome };
    // What the frame's thread knows about the active tab, taken at one moment.
    struct Snapshot {
        CTab* active = nullptr;
        std::string sessionId;
        SDL_Rect page{0, 0, 0, 0};
    };

    void Handle(const SDL_Event& event);
    void OnMouseButton(const SDL_MouseButtonEvent& event, bool down);
    void OnMouseMove(int x, int y);
    void OnWheel(const SDL_MouseWheelEvent& event);
    void OnKey(const SDL_KeyboardEvent& event, bool down);
    void OnText(const char* utf8);
    bool OnEditingKey(const SDL_KeyboardEvent& event);

    // Mouse messages to the stand-in's window under (x, y); what it set as the pointer.
    void SendChromeMouse(int x, int y, UINT message);
    void SendPage(const std::string& method, const platform::cdp::Json& params);
    void SetFocus(Focus focus);
    std::string PageSelection();
    void LookUpPageCursor(int x, int y);
    void ApplyCursor();

    // Follows the active tab, re-draws the chrome when due and shows the newest frame.
    void Refresh();
    void Present();
    void PollTitles();
    bool InPage(int x, int y) const;

    CBrowserWindow& m_browser;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_chrome = nullptr;
    SDL_Texture* m_page = nullptr;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    SDL_Point m_chromeSize{0, 0};
    Uint32 m_wakeEvent = 0;

    Snapshot m_snapshot;
    CTab* m_followed = nullptr;
    std::unique_ptr<CPageScreencast> m_screencast;
    bool m_chromeDirty = true;
    bool m_pageDirty = false;    // a frame arrived
    bool m_needPresent = true;   // something new to show
    std::chrono::steady_clock::time_point m_chromeDrawn;
    std::chrono::steady_clock::time_point m_titlesAsked;

    Focus m_focus = Focus::Page;
    Area m_capture = Area::None;  // where a pressed button went
    int m_buttons = 0;            // DevTools bits of the buttons held: left 1, right 2, middle 4
    SDL_Point m_mouse{0, 0};

    // What answers of Chromium bring in on its dispatcher thread; shared with those answers,
    // which may come after the window is gone.
    struct Answers {
        std::mutex mutex;
        std::string pageCursor = "default";  // the shape asked for (a CSS cursor name)
        bool cursorLookUp = false;           // a look-up is under way
        bool cursorPending = false;          // the mouse moved while it was
        SDL_Point cursorPoint{0, 0};
        std::map<std::string, std::wstring> titles;  // by target id
        bool titlesAnswered = false;
    };
    std::shared_ptr<Answers> m_answers = std::make_shared<Answers>();
    std::string m_shownCursor;
    std::map<int, SDL_Cursor*> m_cursors;
    std::string m_windowTitle;
    bool m_quit = false;
};

}  // namespace host
