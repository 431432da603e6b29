/*
 * Turns a list of stream objects into a tagged stream and back, with the writer or reader class
 * picked by kind. Writing runs header, first object, list and finish in WriteStream; reading wraps
 * the block in a stream, hands it to a reader and lets go of the stream once the objects are in.
 * In validation builds a complete world is read back into a scratch world and written again to
 * compare the bytes. Each stage cleans up what it has built when a failure passes through.
 */
#include "toolbox/worldstream.h"

#include <cstdio>
#include <string>

#include "toolbox/kvmx.h"
#include "toolbox/resources.h"
#include "toolbox/validate.h"

namespace {

// Only the kinds 0, 1 and 2 exist; any other is refused as a defective stream request.
void CheckKind(int16_t kind) {
  if (kind < 0 || kind > 2) RaiseFailure(kBadBinaryData, 0);
}

// Anything but 1 or 2 gives the writer of kind 0, so CheckKind must have run before.
TTagWriter* NewWriterOfKind(int16_t kind) {
  if (kind == 2) return NewJQQXWriter();
  if (kind == 1) return NewTagWriter();
  return NewKVMXWriter();
}

TTagReader* NewReaderOfKind(int16_t kind) {
  if (kind == 2) return NewJQQXReader();
  if (kind == 1) return NewTagReader();
  return NewKVMXReader();
}

}  // namespace

void WriteObjectWhole(TStreamObject* object, TTagWriter* writer, void*) {
  object->WriteObject(writer, 0);
}

namespace {

TTagWriter* WriteStream(const std::vector<TStreamObject*>& objects, int16_t document,
                        TStreamObject* first, int16_t kind, WriteObjectProc callback,
                        ByteStream* stream, void* data, bool framed) {
  TTagWriter* writer = NewWriterOfKind(kind);
  OnFailure(
      [&] {
        writer->Initialize(stream);
        writer->fDocument = document;
        writer->WriteHeader();
        // The frame record is written for the first object, so without one there is no frame.
        framed = framed && first;
        if (framed) writer->WriteTag(kDocumentFrameRecord, first);
        if (first) callback(first, writer, data);
        for (TStreamObject* o : objects) callback(o, writer, data);
        if (framed) {
          // The closing frame opens a section of its own, also where no other object followed.
          writer->EndObject();
          writer->fCurrent = nullptr;
          writer->WriteTag(kDocumentFrameRecord, first);
        }
        writer->Finish();
      },
      [&](const Failure&) { delete writer; });
  return writer;
}

// The document of the world and its objects, each written whole.
std::string DocumentBytes(TStreamObject* world, const std::vector<TStreamObject*>& objects,
                          int16_t document, int16_t kind, bool framed) {
  TTagWriter* writer =
      WriteStream(objects, document, world, kind, WriteObjectWhole, nullptr, nullptr, framed);
  // The block is taken out of the writer before the writer is deleted; UniqueHandle frees it after
  // the string has copied the bytes.
  UniqueHandle block(writer->DetachHandle());
  delete writer;
  return std::string(HandleData<char>(block.get()), GetHandleSize(block.get()));
}

// Validation: a document of a world and all its objects, read into an empty world of the
// same class, writes the same bytes again.
void CheckRoundTrip(TStreamObject* world, const std::vector<TStreamObject*>& objects,
                    int16_t document, int16_t kind, bool framed) {
  TStreamObject* scratch = world->NewEmptyWorld();
  // A class that offers no empty world is not checked.
  if (!scratch) return;
  std::string written, again;
  OnFailure(
      [&] {
        written = DocumentBytes(world, objects, document, kind, framed);
        UniqueHandle block(
            AllocHandleFromData(written.data(), static_cast<uint32_t>(written.size())));
        // Read as a whole document, so that a link to a missing id or a lost closing frame fails
        // here.
        ReadWorldFromHandle(block.get(), kind, scratch, nullptr, nullptr, true)->FinishAndFree();
        std::vector<TStreamObject*> read;
        for (int32_t i = 1; i <= scratch->CountLinks(); ++i) read.push_back(scratch->LinkAt(i));
        again = DocumentBytes(scratch, read, document, kind, framed);
      },
      [&](const Failure&) {
        scratch->FreeLinkedObjects();
        scratch->FreeStreamObject();
      });
  // Freed before the comparison, which needs just the two strings and may end in an abort.
  scratch->FreeLinkedObjects();
  scratch->FreeStreamObject();
  if (again != written) {
    // Where the two first differ, for the report.
    size_t at = 0;
    while (at < written.size() && at < again.size() && written[at] == again[at]) ++at;
    std::fprintf(stderr, "document of kind %d: %zu bytes written, %zu read back; first difference at byte %zu\n",
                 kind, written.size(), again.size(), at);
    for (const std::string* bytes : {&written, &again}) {
      // Prints up to 48 bytes on either side of the difference: at 100, bytes 52 to 147. Near the
      // start it begins at 0, as the unsigned index would wrap below it.
      for (size_t i = at >= 48 ? at - 48 : 0; i < at + 48 && i < bytes->size(); ++i)
        std::fprintf(stderr, "%02x", static_cast<unsigned>(static_cast<uint8_t>((*bytes)[i])));
      std::fprintf(stderr, "\n");
    }
  }
  SK_CHECK(again == written, "a document read back writes other bytes");
}

// The order counts as well as the membership. Comparing the sizes first keeps the index i - 1
// within the list, since links count from 1.
bool HoldsAllLinks(TStreamObject* world, const std::vector<TStreamObject*>& objects) {
  if (static_cast<int32_t>(objects.size()) != world->CountLinks()) return false;
  for (int32_t i = 1; i <= world->CountLinks(); ++i)
    if (objects[static_cast<size_t>(i - 1)] != world->LinkAt(i)) return false;
  return true;
}

}  // namespace

TTagWriter* NewWorldWriter(const std::vector<TStreamObject*>& objects, int16_t document,
                           TStreamObject* first, int16_t kind, WriteObjectProc callback,
                           ByteStream* stream, void* data, bool framed) {
  CheckKind(kind);
  TTagWriter* writer = WriteStream(objects, document, first, kind, callback, stream, data, framed);
  // Validation builds read a whole document back: a world with every object it holds, in order.
  if constexpr (validation::kOn) {
    // A callback of another kind or a partial list need not give the same bytes on rereading, so
    // those are left out.
    if (document != 0 && first && callback == WriteObjectWhole && HoldsAllLinks(first, objects))
      OnFailure([&] { CheckRoundTrip(first, objects, document, kind, framed); },
                [&](const Failure&) { delete writer; });
  }
  return writer;
}

TTagWriter* WriteWorldObjects(const std::vector<TStreamObject*>& objects, int16_t document,
                              TStreamObject* first, int16_t kind, ByteStream* stream, bool framed) {
  return NewWorldWriter(objects, document, first, kind, WriteObjectWhole, stream, nullptr, framed);
}

TTagReader* ReadWorldFromHandle(Handle block, int16_t kind, TStreamObject* targetWorld,
                                TTagWriter* copyWriter, TSnapshotWriter* queueWriter,
                                bool wholeDocument) {
  CheckKind(kind);
  HandleStream* stream = MakeStream(kind, block);
  TTagReader* reader = nullptr;
  // The stream is deleted here just while there is no reader; from Initialize on, the cleanup
  // deletes the reader alone.
  OnFailure([&] { reader = NewReaderOfKind(kind); }, [&](const Failure&) { delete stream; });
  OnFailure([&] { reader->Initialize(stream, targetWorld, copyWriter, queueWriter); },
            [&](const Failure&) { delete reader; });
  // Has to be set before Read, which is where the document is gone through.
  if (wholeDocument) reader->RequireWholeDocument();
  OnFailure([&] { reader->Read(); },
            [&](const Failure&) {
              reader->FreeRootLink();
              delete reader;
            });
  // The reader outlives the block: ReadWorldResource releases the resource as soon as this
  // returns, while its caller still has to finish the reader.
  reader->ReleaseStream();
  return reader;
}

TTagReader* ReadWorldResource(int16_t number, TStreamObject* targetWorld, TTagWriter* copyWriter,
                              TSnapshotWriter* queueWriter) {
  int16_t kind = 2;
  Handle block = skGetResource(MakeFourCharCode("JqqX"), number);
  if (!block) {
    kind = 0;
    block = skGetResource(MakeFourCharCode("KVMX"), number);
    if (!block) RaiseFailure(kMissingErr, 0);
  }
  TTagReader* reader = nullptr;
  LockHandle(block);
  Guard([&] { reader = ReadWorldFromHandle(block, kind, targetWorld, copyWriter, queueWriter); },
        [&](const Failure& f) {
          UnlockHandle(block);
          skReleaseResource(block);
          // Defects of the data become one failure for a bad resource with the message kept; other
          // failures, such as lack of memory, pass on unchanged. The resource is released in both
          // cases.
          if (f.code == kBadTextData || f.code == kBadBinaryData)
            RaiseFailure(kBadWorldResource, f.message);
          return Handled::PassOn;
        });
  UnlockHandle(block);
  skReleaseResource(block);
  return reader;
}

void ReadWorldResourceAll(int16_t number, TStreamObject* targetWorld) {
  TTagReader* reader = ReadWorldResource(number, targetWorld, nullptr, nullptr);
  if (!reader) RaiseFailure(kMemFullErr, 0);
  reader->FinishAndFree();
}

// Division truncates towards zero: with step 10, 27 becomes 20 and -27 becomes -20, so -9 to 9 all
// land on 0.
void SnapPointToGrid(SKLongPoint* point, int16_t step) {
  if (step <= 1) return;
  point->h = step * (point->h / step);
  point->v = step * (point->v / step);
}

void SnapShortPointToGrid(SKShortPoint* point, int16_t step) {
  if (step <= 1) return;
  // The result never lies further from zero than the coordinate did, so the cast back to 16 bits
  // loses nothing.
  point->h = static_cast<int16_t>(step * (point->h / step));
  point->v = static_cast<int16_t>(step * (point->v / step));
}
