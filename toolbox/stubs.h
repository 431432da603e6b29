// Toolbox operations that exist here only as fixed answers; the program calls them where it
// would have called the old toolbox. By-value string arguments are only destroyed.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// Forwarding references accept arguments of any number and type without copying them, yet the
// caller still evaluates each argument, so side effects in a call remain. The expansion is a
// complete definition, which is why its uses end without a semicolon.
#define SK_ANSWER_ZERO(name) \
  template <class... A>      \
  inline int32_t name(A&&...) { return 0; }
// The result is void, so a call cannot stand in a condition or an assignment as one with a zero
// answer can.
#define SK_DO_NOTHING(name) \
  template <class... A>     \
  inline void name(A&&...) {}

// Nothing is written through a pointer or reference passed in: a caller's output variable keeps
// its earlier value and must be set beforehand.
SK_ANSWER_ZERO(GetScriptNull)
SK_ANSWER_ZERO(SetModeNull)
SK_ANSWER_ZERO(SetModeNull2)
SK_ANSWER_ZERO(ResourceErrorNone)
SK_ANSWER_ZERO(GetResourceAttrsNull)
SK_ANSWER_ZERO(OpenResourceFileNull)
SK_ANSWER_ZERO(NullQuery2)
SK_ANSWER_ZERO(NullLongQuery)
SK_ANSWER_ZERO(NullQuery0)
SK_ANSWER_ZERO(NullQuery0b)
SK_ANSWER_ZERO(GetCursorStateNull)
SK_ANSWER_ZERO(UserCancelledNull)
SK_ANSWER_ZERO(NullQuery6)
SK_ANSWER_ZERO(NullCharQuery)
SK_ANSWER_ZERO(CountResourcesNull)
SK_ANSWER_ZERO(NullRegionTest)
template <class... A>
inline Extended NullRealQuery(A&&...) { return 0.0L; }

// A handle passed to one of these is neither freed nor changed, so it stays allocated after the
// call.
SK_DO_NOTHING(NullReleaseData)
SK_DO_NOTHING(StoreResourceNull)
SK_DO_NOTHING(NullHandleOp)
SK_DO_NOTHING(SetResourceAttrsNull)
SK_DO_NOTHING(ReleaseResourceNull)
SK_DO_NOTHING(NullFileOp)
SK_DO_NOTHING(NullFileOp2)
SK_DO_NOTHING(NullStringOp1)
SK_DO_NOTHING(NullStringOp2)
SK_DO_NOTHING(NullStringOp3)
SK_DO_NOTHING(NullLoopHook)
SK_DO_NOTHING(CloseResourceFileNull)
SK_DO_NOTHING(NullMemoryOp)
SK_DO_NOTHING(SetCursorStateNull)
SK_DO_NOTHING(NullStreamOp)
SK_DO_NOTHING(NullAppOp1)
SK_DO_NOTHING(NullAppOp2)
SK_DO_NOTHING(NullResourceOp5)
SK_DO_NOTHING(NullDrawOp1)
SK_DO_NOTHING(NullDrawOp4a)
SK_DO_NOTHING(NullDrawOp4b)
SK_DO_NOTHING(NullPictureOp)
SK_DO_NOTHING(NullTextOp)

template <class... A>
inline int32_t AlwaysTrue3(A&&...) { return 1; }

#undef SK_ANSWER_ZERO
#undef SK_DO_NOTHING
