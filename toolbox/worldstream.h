// Writing a world (or a selection of its objects) as a tagged record stream and reading one
// back, by kind: 2 big-endian binary (documents, 'JqqX' resources), 1 little-endian binary
// (the engine stream, the clipboard, undo), 0 text ('TEXT' documents, 'KVMX' resources).
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/drawing_types.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"

// Writes one object; the standard one calls the object's WriteObject with reference flag 0.
using WriteObjectProc = void (*)(TStreamObject* object, TTagWriter* writer, void* data);
void WriteObjectWhole(TStreamObject* object, TTagWriter* writer, void* data);

// A finished writer of the kind over the stream, or over a block of its own when none is
// given (the caller takes it with DetachHandle). The first object, then the list in order;
// a document file is `framed`: its first object's section opens with the frame record, and a
// section of that object holding the frame record alone closes the stream.
TTagWriter* NewWorldWriter(const std::vector<TStreamObject*>& objects, int16_t document,
                           TStreamObject* first, int16_t kind, WriteObjectProc callback,
                           ByteStream* stream, void* data, bool framed = false);
TTagWriter* WriteWorldObjects(const std::vector<TStreamObject*>& objects, int16_t document,
                              TStreamObject* first, int16_t kind, ByteStream* stream,
                              bool framed = false);

// A reader of the kind that has read the block (which stays the caller's) and holds no stream;
// the caller finishes it. On a failure the objects read so far and the reader are freed.
// A whole document (wholeDocument) also fails when a link names an id it does not hold, and a
// framed one when its closing frame is missing.
TTagReader* ReadWorldFromHandle(Handle block, int16_t kind, TStreamObject* targetWorld,
                                TTagWriter* copyWriter, TSnapshotWriter* queueWriter,
                                bool wholeDocument = false);
// The world resource of the number: type 'JqqX' (kind 2) when present, else 'KVMX' (kind 0);
// failure 2 when neither exists, -25005 when it is not a valid stream.
TTagReader* ReadWorldResource(int16_t number, TStreamObject* targetWorld, TTagWriter* copyWriter,
                              TSnapshotWriter* queueWriter);
void ReadWorldResourceAll(int16_t number, TStreamObject* targetWorld);

struct SKShortPoint {
  int16_t h, v;
};
// Each coordinate becomes step times (coordinate / step), truncating; a step of 1 or less
// leaves the point.
void SnapPointToGrid(SKLongPoint* point, int16_t step);
void SnapShortPointToGrid(SKShortPoint* point, int16_t step);
