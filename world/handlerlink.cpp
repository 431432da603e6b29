/*
 * Passes menu commands and menu set-up along a chain of objects joined by fNextHandler, and gives
 * a link object a name that can be read, set and stored. A handler that does not act on a command
 * hands it to the inherited method, which asks the next one; the last answers null with a zero
 * output. Name changes from a property or a record both go through the virtual SetName, so an
 * override sees both. Dialog commands come from one maker function shared by the whole program.
 */
#include "world/handlerlink.h"

namespace {
ObjectDialogMaker gObjectDialogMaker = nullptr;
}  // namespace

void SetObjectDialogMaker(ObjectDialogMaker maker) { gObjectDialogMaker = maker; }

TCommand* MakeObjectDialogCommand(int16_t command, TLink* object) {
  return gObjectDialogMaker ? gObjectDialogMaker(command, object) : nullptr;
}

void THandlerLink::Initialize() {
  TLink::Initialize();
  fNextHandler = nullptr;
}

TCommand* THandlerLink::DoMenuCommand(int16_t command, int16_t* out) {
  if (fNextHandler) return fNextHandler->DoMenuCommand(command, out);
  *out = 0;
  return nullptr;
}

void THandlerLink::SetupMenus() {
  if (fNextHandler) fNextHandler->SetupMenus();
}

void TNamedLink::Initialize() {
  THandlerLink::Initialize();
  fName = PString();
}

bool TNamedLink::IsKindOfSignature(FourCharCode signature) {
  return signature == MakeFourCharCode("name") || TLink::IsKindOfSignature(signature);
}

int16_t TNamedLink::GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) {
  if (code == MakeFourCharCode("name")) {
    *value = fName;
    if (enabled) *enabled = 1;
    return 1;
  }
  return THandlerLink::GetStringProperty(code, value, enabled);
}

void TNamedLink::SetStringProperty(FourCharCode code, const PString& value) {
  if (code == MakeFourCharCode("name"))
    SetName(value);
  else
    THandlerLink::SetStringProperty(code, value);
}

int16_t TNamedLink::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag == kNameRecord) {
    SetName(reader->ReadPStr());
    return 1;
  }
  return THandlerLink::ReadRecord(reader, tag);
}

void TNamedLink::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == kNameRecord)
    writer->WriteStringArg(1, fName);
  else
    THandlerLink::WriteRecord(tag, writer);
}

void TNamedLink::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kNameRecord, this);
  THandlerLink::WriteRecords(writer);
}

void TNamedLink::SetName(const PString& name) { fName = name; }

void TNamedLink::InsertIDIntoName() {
  auto replaceAll = [this](char marker, PString* out) {
    bool any = false;
    PString result;
    std::string_view id(fIDText);
    for (int i = 0; i < fName.length(); ++i) {
      char c = fName.c_str()[i];
      if (c == marker) {
        PStrAppend(result, PString(id));
        any = true;
      } else {
        PStrAppend(result, PString(std::string_view(&c, 1)));
      }
    }
    *out = result;
    return any;
  };
  PString result;
  // The second pass runs only when the first found no 0xA5: with id text 12, "Ball $" becomes
  // "Ball 12", while a name holding both markers keeps its "$". With neither marker SetName is not
  // called.
  if (replaceAll(static_cast<char>(0xA5), &result) || replaceAll('$', &result)) SetName(result);
}
