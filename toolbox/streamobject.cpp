#include "toolbox/streamobject.h"

namespace {
StreamLinkFactory gFactory;
}

void SetStreamLinkFactory(const StreamLinkFactory& factory) { gFactory = factory; }
const StreamLinkFactory& GetStreamLinkFactory() { return gFactory; }

TStreamObject* NewStreamObjectBySignature(FourCharCode signature) {
  NonAbstractObject* made = skCreateObjectBySignature(signature);
  if (!made) return nullptr;
  auto* object = dynamic_cast<TStreamObject*>(made);
  if (!object) {
    // A registered class that is no world object cannot take records.
    made->Free();
    return nullptr;
  }
  return object;
}
