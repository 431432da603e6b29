// The clipboard under the scrap types 'TEXT', 'PICT' and the private "KVMX".
#pragma once

#include <cstdint>

#include "toolbox/blocks.h"
#include "toolbox/types.h"

constexpr FourCharCode kScrapText = MakeFourCharCode("TEXT");
constexpr FourCharCode kScrapPict = MakeFourCharCode("PICT");
constexpr FourCharCode kScrapPrivate = MakeFourCharCode("KVMX");

extern int16_t gScrapAvailable;
extern FourCharCode gScrapType;

unsigned skRegisterScrapFormat(bool openClipboard);
bool skClipboardHasType(FourCharCode type);
bool skEmptyClipboard();
// 0, or -46 when the clipboard cannot be opened, refuses the data or the block does not fit
// the type.
int16_t skPutClipboard(FourCharCode type, Handle block);
// 0, or -46 when the clipboard cannot be opened or holds no (valid) data of the type. With a
// null block only tells whether the data exists. The block is left unchanged on failure.
int16_t skGetClipboard(Handle block, FourCharCode type);
