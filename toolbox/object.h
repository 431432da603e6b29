// The root class of every object of the program, class ids, and the class registry that
// makes objects by their four-character class signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "toolbox/failure.h"
#include "toolbox/pstring.h"
#include "toolbox/types.h"

constexpr int16_t kRootClassId = 257;

namespace class_chain {
inline bool Has(std::span<const int16_t> chain, int16_t id) {
  for (int16_t c : chain)
    if (c == id) return true;
  return false;
}
inline int16_t At(std::span<const int16_t> chain, int level) {
  return level >= 0 && static_cast<size_t>(level) < chain.size() ? chain[static_cast<size_t>(level)] : 0;
}
}  // namespace class_chain

// Declares a class's id and its ancestors' ids, own id first and the root's (257) last.
#define SK_CLASS_CHAIN(...)                                                             \
  static constexpr int16_t kClassChain[] = {__VA_ARGS__};                               \
  static constexpr int16_t kClassId = kClassChain[0];                                   \
  bool IsMember(int16_t id) const override { return class_chain::Has(kClassChain, id); } \
  int16_t ClassIdAt(int level) const override { return class_chain::At(kClassChain, level); }

// Objects are made in two steps: the constructor sets the field defaults (also what
// InitFields resets), then an initialiser sets the object up and may fail. An initialiser never
// frees its own object: the code that made the object frees it when the initialiser fails
// (InitializeOrFree), and the destructor releases whatever the initialiser took by then.
// Objects live in fixed blocks of the memory layer and are freed through Free.
class NonAbstractObject {
 public:
  // Fixed blocks of the memory layer, so that a simulated allocation failure reaches objects
  // too. The plain form throws std::bad_alloc (memory full on the failure chain).
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept;

  NonAbstractObject() = default;
  NonAbstractObject(const NonAbstractObject&) = delete;
  NonAbstractObject& operator=(const NonAbstractObject&) = delete;
  virtual ~NonAbstractObject() = default;

  virtual void InitFields() {}
  virtual bool IsMember(int16_t id) const { return id == kRootClassId; }
  // The id of the ancestor `level` steps up: 0 the class itself, 0 beyond the root.
  virtual int16_t ClassIdAt(int level) const { return level == 0 ? kRootClassId : 0; }
  int16_t ClassId() const { return ClassIdAt(0); }
  // Destroys the object and frees its memory.
  virtual void Free() { delete this; }
  // The parameterless initialiser of objects made by the class registry; may fail.
  virtual void Initialize() {}
  virtual void Initialize2() {}
};

// Free for a pointer that may be null; answers null so callers clear their variable.
template <class T>
T* FreeObject(T* object) {
  if (object != nullptr) object->Free();
  return nullptr;
}

// Runs the initialiser on a newly made object (null raises memory full); when it fails the
// object is freed and the failure passes on.
template <class T, class Init>
T* InitializeOrFree(T* object, Init&& init) {
  FailIfNull(object);
  OnFailure([&] { init(*object); }, [&](const Failure&) { object->Free(); });
  return object;
}

using ClassFactory = NonAbstractObject* (*)();

struct SKClassEntry {
  char* name;  // NUL-terminated copy, owned by the registry
  FourCharCode signature;
  ClassFactory factory;
  uint32_t objectSize;
  int16_t classId;
  SKClassEntry* greater;  // registration tree only
  SKClassEntry* smaller;
};

// Registration, during start-up. A null factory or a signature already registered changes
// nothing (the first registration wins). The registry has no size limit.
void skRegisterClass(const PString& name, FourCharCode signature, int16_t classId,
                     ClassFactory factory, uint32_t objectSize);
// Builds the class table (descending unsigned signatures) and the signature lists.
void skFinishClassRegistry();
void skFreeClassRegistry();

// Lookups, after skFinishClassRegistry. An unknown signature is no failure.
NonAbstractObject* skNewObjectBySignature(FourCharCode signature);
int16_t skClassIdOfSignature(FourCharCode signature);
uint32_t skClassSizeOfSignature(FourCharCode signature);
FourCharCode skSignatureOfClassName(const PString& name);
// A new object of the class, initialised (Initialize); null for an unknown signature.
// Raises -108 when the object cannot be made; when its initialiser fails the object is freed.
NonAbstractObject* skCreateObjectBySignature(FourCharCode signature);

// The translation from a signature met in a stream to the signature of the class to create:
// two parallel lists in table order (as built, each signature translates to itself).
const std::vector<FourCharCode>& skStreamSignatures();
const std::vector<FourCharCode>& skCreateSignatures();
// The class table's search depth: the largest d with 2^d not above the count (-1 when empty).
int skClassTableDepth();

inline bool skMember(const NonAbstractObject* object, int16_t classId) {
  return object != nullptr && object->IsMember(classId);
}

// Class relations by the 'HIER' resource 10 of the resource library. Without that resource
// a class descends only from itself and has no parent.
bool ClassDescendsFrom(int16_t a, int16_t b);
int16_t ParentClassId(int16_t classId);
int16_t CommonAncestorClass(int16_t a, int16_t b);
int16_t MoreSpecificClass(int16_t a, int16_t b);
