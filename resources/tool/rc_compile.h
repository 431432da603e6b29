// The resource compiler: text sources in, the bytes of one resource file out.
//
// Source syntax, one statement a line; '#' starts a comment; texts are in double quotes
// (UTF-8 in the source, stored as Windows-1252; escapes \" \\ \n \t \xHH):
//
//   stringlist LIST          one resource per string list
//     INDEX "text"
//   end
//   strings                  string table entries, by number
//     ID "text"
//   end
//   errs NUMBER              an error table
//     list N                 the records that follow select entry n of list N
//     LOW HIGH N             codes LOW..HIGH map to entry N of the selected list
//   end
//   hier NUMBER              a class hierarchy: (class id, parent id) pairs
//     CLASS PARENT
//   end
//   resource TYPE NAME       a resource made of items; TYPE is a quoted text ("HIER") or
//                            a number (2 for bitmaps), NAME a number or a quoted text:
//     i16 V... | i32 V... | u8 V... | text "t" | cstr "t" | pstr "t"
//     fixed N "t"            the text in a field of N bytes, padded with zeros
//     file "path"            the bytes of a file, relative to the source's folder
//   end
//   menu NUMBER|"NAME"       a menu bar or popup menu:
//     item "text" ID [grayed] [checked]
//     separator
//     popup "text" [grayed]  ... its entries ... end
//   end
//   accelerators NUMBER|"NAME"   a table of accelerator keys:
//     "K" ID [ctrl] [shift] [alt]    the key of a capital letter or a digit
//     vk NUMBER ID [ctrl] [shift] [alt]  any virtual key
//   end
//   dialog NUMBER|"NAME" "caption" X Y W H [font "NAME" POINTS]   a dialog template, in dialog
//                            units (a quarter of the font's mean character width, an eighth
//                            of its height):
//     KIND ID "text" X Y W H [default] [hidden] [disabled]
//                            KIND: static edit button check radio group combo scrollbar
//                            bitmapbutton; ID -1 for controls nothing addresses
//   end
//   descriptions             dialog descriptions, by dialog id (a table of their own)
//     ID "text"
//   end
//   bitmap NUMBER|"NAME"     an image (also icon, cursor): the quoted lines of an XPM image
//     "w h colours 1 [hotspot x y]"  "c c #RRGGBB" ...  "pixel row" ...
//   end
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

struct Source {
  std::string name;  // for messages; its folder is where "file" items are found
  std::string text;
};

// Compiles the sources into one resource file. On error answers false with "name:line: what".
bool Compile(const std::vector<Source>& sources, std::vector<uint8_t>* out, std::string* error);

}  // namespace rc
