/*
 * Initialises the link module, then registers three classes by name, signature, class id, size and
 * a creator that gives null when memory runs out, and ends with the font settings and default font
 * info.
 */
#include <new>

#include "world/thing.h"

void RegisterLinkClasses() {
  InitLinkModule();
  skRegisterClass(PString("TNamedLink"), MakeFourCharCode("name"), TNamedLink::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TNamedLink(); },
                  sizeof(TNamedLink));
  skRegisterClass(PString("TThing"), MakeFourCharCode("Ting"), TThing::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TThing(); }, sizeof(TThing));
  // The first character is spelled as a byte value, so the signature does not depend on the source
  // encoding.
  const char styleSignature[5] = {'\xDF', 'i', 'n', 'c', 0};
  skRegisterClass(PString("TSingleStyleLink"), MakeFourCharCode(styleSignature),
                  TSingleStyleLink::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TSingleStyleLink(); },
                  sizeof(TSingleStyleLink));
  skInitFontSettings();
  gDefaultFontInfo = StyleFontInfo(gDefaultTextStyle);
}
