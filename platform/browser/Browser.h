// Everything a browser offers its add-ons, in one include: the browser object
// (WebBrowser.h), its events and element events (BrowserEvents.h), the page's document and
// elements (Document.h), the cookie store (Cookies.h) and the explorer-bar interfaces
// (ExplorerBar.h). Pure interfaces plus the event-firing helpers: a host implements them
// without the add-on.
#pragma once

#include "platform/browser/BrowserEvents.h"
#include "platform/browser/Cookies.h"
#include "platform/browser/Document.h"
#include "platform/browser/ExplorerBar.h"
#include "platform/browser/WebBrowser.h"
