// The COM-like core in one include: basic types and HRESULT codes (Types.h), GUIDs and
// their text forms (Guid.h), IUnknown and smart pointers (Unknown.h), reference counting and
// aggregation (ObjectRoot.h), BSTR (Bstr.h), VARIANT (Variant.h), IDispatch and event sinks (Dispatch.h),
// connection points (ConnectionPoint.h), IClassFactory (ClassFactory.h), IObjectWithSite and
// IServiceProvider (Site.h). See Types.h for where names live.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Guid.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/Site.h"
#include "platform/com/Types.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
