/*
 * Keeps the registry that turns a four-character signature into a class, allocates the objects,
 * and answers questions about class ancestry. skRegisterClass gathers classes in a binary tree,
 * and skFinishClassRegistry flattens it into the sorted table that the lookups search, so a class
 * cannot be found before the next finish. Ancestry does not come from the registry: it is read
 * from the 'HIER' resource, afresh for each question, by class id.
 */
#include "toolbox/object.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "toolbox/blocks.h"
#include "toolbox/resources.h"

namespace {

// Classes registered since the last finish; empty once they have moved to the table.
SKClassEntry* gTreeRoot = nullptr;
// Number of nodes in the tree, from which the table is sized.
int gRegistrations = 0;
// Sorted by descending signature; owns its entries and their names.
std::vector<SKClassEntry*> gTable;
// Floor of the base 2 logarithm of the table's size, -1 when it is empty. Search derives its first
// index and step from it.
int gDepth = -1;
std::vector<FourCharCode> gStreamSigs, gCreateSigs;

// Pass names as false once the table has taken over the name pointers, or they would be freed
// twice.
void FreeTree(SKClassEntry* e, bool names) {
  if (e == nullptr) return;
  FreeTree(e->greater, names);
  FreeTree(e->smaller, names);
  if (names) delete[] e->name;
  delete e;
}

// Visits the greater side first, which gives the descending order Search relies on. The name
// pointer is shared, not copied, and the table must already have a slot for each node.
void FillTable(SKClassEntry* e, size_t& at) {
  if (e == nullptr) return;
  FillTable(e->greater, at);
  SKClassEntry* t = gTable[at++];
  t->name = e->name;
  t->signature = e->signature;
  t->factory = e->factory;
  t->objectSize = e->objectSize;
  t->classId = e->classId;
  FillTable(e->smaller, at);
}

// Binary search by halving steps. With signatures 50, 40, 30, 20, 10 the depth is 2, so i starts
// at 3 and s at 2. Seeking 10: 20 is greater, i becomes 5; that is past the end and counts as too
// small, so i becomes 4, which the test after the loop confirms.
const SKClassEntry* Search(FourCharCode sig) {
  const int count = static_cast<int>(gTable.size());
  if (count == 0) return nullptr;
  int i = (1 << gDepth) - 1;
  int s = gDepth > 0 ? 1 << (gDepth - 1) : 0;
  while (s > 0) {
    if (i >= count || gTable[static_cast<size_t>(i)]->signature < sig) {
      i -= s;
    } else if (gTable[static_cast<size_t>(i)]->signature > sig) {
      i += s;
    } else {
      break;
    }
    s /= 2;
  }
  if (i >= 0 && i < count && gTable[static_cast<size_t>(i)]->signature == sig)
    return gTable[static_cast<size_t>(i)];
  return nullptr;
}

// The pairs of 'HIER' 10: a signed 16-bit n, then (class id, parent) pairs at indexes 0 to n.
// The pairs read are only those really present.
struct Hierarchy {
  UniqueHandle block;
  int pairs = 0;
  // Needs a successful LoadHierarchy. Pair k starts at byte 2 + 4k, and the first pair with the id
  // wins.
  bool Parent(int16_t id, int16_t* parent) const {
    const uint8_t* p = HandleData(block.get()) + 2;
    for (int k = 0; k < pairs; ++k) {
      int16_t cls, par;
      std::memcpy(&cls, p + 4 * k, 2);
      std::memcpy(&par, p + 4 * k + 2, 2);
      if (cls == id) {
        *parent = par;
        return true;
      }
    }
    return false;
  }
};

bool LoadHierarchy(Hierarchy* h) {
  h->block.reset(skGetResource(MakeFourCharCode("HIER"), 10));
  if (!h->block) return false;
  uint32_t size = GetHandleSize(h->block.get());
  if (size < 2) return false;
  int16_t n;
  std::memcpy(&n, HandleData(h->block.get()), 2);
  // n is the last index, so n + 1 pairs are announced. With n = 9 in a block of 30 bytes only (30
  // - 2) / 4 = 7 are present and 7 are used; a negative n gives none.
  int64_t wanted = static_cast<int64_t>(n) + 1;
  int64_t present = (size - 2) / 4;
  h->pairs = static_cast<int>(wanted < 0 ? 0 : (wanted < present ? wanted : present));
  return true;
}

}  // namespace

// Built on first use, so chains can be enrolled during static initialisation. The spans only refer
// to the ids, whose storage must outlive them.
std::vector<std::span<const int16_t>>& class_chain::Enrolled() {
  static std::vector<std::span<const int16_t>> chains;
  return chains;
}

// A null factory is ignored, and so is a signature already in the tree: the first registration
// wins.
void skRegisterClass(const PString& name, FourCharCode signature, int16_t classId,
                     ClassFactory factory, uint32_t objectSize) {
  if (factory == nullptr) return;
  SKClassEntry** link = &gTreeRoot;
  while (*link != nullptr) {
    if ((*link)->signature < signature)
      link = &(*link)->greater;
    else if ((*link)->signature > signature)
      link = &(*link)->smaller;
    else
      return;
  }
  // The unique_ptr frees the entry if allocating the name throws; the tree takes it over only when
  // it is complete.
  auto entry = std::make_unique<SKClassEntry>();
  entry->name = new char[static_cast<size_t>(name.length()) + 1];
  std::memcpy(entry->name, name.c_str(), static_cast<size_t>(name.length()) + 1);
  entry->signature = signature;
  entry->factory = factory;
  entry->objectSize = objectSize;
  entry->classId = classId;
  entry->greater = entry->smaller = nullptr;
  *link = entry.release();
  ++gRegistrations;
}

void skFinishClassRegistry() {
  // Classes registered after an earlier finish join the table too.
  std::vector<SKClassEntry*> old;
  old.swap(gTable);
  for (SKClassEntry* e : old) {
    // Registration copies the name, so the old one can be freed. If the signature was registered
    // again since the last finish, that newer entry is already in the tree and stays.
    skRegisterClass(PString(e->name), e->signature, e->classId, e->factory, e->objectSize);
    delete[] e->name;
    delete e;
  }
  gTable.reserve(static_cast<size_t>(gRegistrations));
  for (int k = 0; k < gRegistrations; ++k)
    gTable.push_back(new SKClassEntry{nullptr, 0, nullptr, 0, -1, nullptr, nullptr});
  size_t at = 0;
  FillTable(gTreeRoot, at);
  // Only the nodes go; the names now belong to the table.
  FreeTree(gTreeRoot, false);
  gTreeRoot = nullptr;
  gRegistrations = 0;
  gDepth = -1;
  // Five entries run through 5, 2, 1 and give depth 2.
  for (size_t n = gTable.size(); n > 0; n /= 2) ++gDepth;
  gStreamSigs.clear();
  gCreateSigs.clear();
  for (SKClassEntry* e : gTable) {
    gStreamSigs.push_back(e->signature);
    gCreateSigs.push_back(e->signature);
  }
}

void skFreeClassRegistry() {
  for (SKClassEntry* e : gTable) {
    delete[] e->name;
    delete e;
  }
  gTable.clear();
  // Classes registered but never finished still own their names, so these are freed here.
  FreeTree(gTreeRoot, true);
  gTreeRoot = nullptr;
  gRegistrations = 0;
  gDepth = -1;
  gStreamSigs.clear();
  gCreateSigs.clear();
}

void* NonAbstractObject::operator new(std::size_t size) {
  void* block = NewBlock(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// A null result makes the new expression yield null without running the constructor.
void* NonAbstractObject::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return NewBlock(size);
}

void NonAbstractObject::operator delete(void* block) noexcept { FreeBlock(block); }

// Called when a constructor throws after the nothrow form of new.
void NonAbstractObject::operator delete(void* block, const std::nothrow_t&) noexcept {
  FreeBlock(block);
}

// Runs the factory only; skCreateObjectBySignature also calls Initialize.
NonAbstractObject* skNewObjectBySignature(FourCharCode signature) {
  const SKClassEntry* e = Search(signature);
  return e ? e->factory() : nullptr;
}

int16_t skClassIdOfSignature(FourCharCode signature) {
  const SKClassEntry* e = Search(signature);
  return e ? e->classId : -1;
}

uint32_t skClassSizeOfSignature(FourCharCode signature) {
  const SKClassEntry* e = Search(signature);
  return e ? e->objectSize : 0;
}

// Walks the table from the first entry, as it is sorted by signature and not by name; 0 when no
// name is equal.
FourCharCode skSignatureOfClassName(const PString& name) {
  for (const SKClassEntry* e : gTable)
    if (PStrCompare(PString(e->name), name) == 0) return e->signature;
  return 0;
}

NonAbstractObject* skCreateObjectBySignature(FourCharCode signature) {
  const SKClassEntry* e = Search(signature);
  if (e == nullptr) return nullptr;
  return InitializeOrFree(e->factory(), [](NonAbstractObject& o) { o.Initialize(); });
}

const std::vector<FourCharCode>& skStreamSignatures() { return gStreamSigs; }
const std::vector<FourCharCode>& skCreateSignatures() { return gCreateSigs; }
int skClassTableDepth() { return gDepth; }

// A class descends from itself, even when the resource is missing. A class without a pair ends the
// walk with false.
bool ClassDescendsFrom(int16_t a, int16_t b) {
  if (a == b) return true;
  Hierarchy h;
  if (!LoadHierarchy(&h)) return false;
  // A cycle in a damaged resource cannot hold the walk: it takes at most one step per pair.
  for (int steps = 0; a != b && a != 0 && steps <= h.pairs; ++steps) {
    int16_t parent;
    if (!h.Parent(a, &parent)) break;
    a = parent;
  }
  return a == b;
}

// 0 stands both for a root and for a class that is not in the resource.
int16_t ParentClassId(int16_t classId) {
  Hierarchy h;
  int16_t parent = 0;
  if (LoadHierarchy(&h) && h.Parent(classId, &parent)) return parent;
  return 0;
}

// Climbs from b until a descends from the class reached, which gives the nearest common one. If 5
// and 4 both have parent 3, then for a = 5 and b = 4 the first test fails and the second returns
// 3.
int16_t CommonAncestorClass(int16_t a, int16_t b) {
  Hierarchy h;
  bool have = LoadHierarchy(&h);
  for (int steps = 0; b != 0 && steps <= h.pairs + 1; ++steps) {
    if (ClassDescendsFrom(a, b)) return b;
    int16_t parent = 0;
    if (!have || !h.Parent(b, &parent)) return 0;
    b = parent;
  }
  return 0;
}

// For unrelated classes the answer is b.
int16_t MoreSpecificClass(int16_t a, int16_t b) {
  return (a == b || ClassDescendsFrom(a, b)) ? a : b;
}

// Lists, sorted and without duplicates, the first id of each enrolled chain that differs from the
// resource. Chains must not be empty. Without the resource all of them are listed.
std::vector<int16_t> ClassChainsOffTheTree() {
  std::vector<int16_t> off;
  Hierarchy h;
  const bool have = LoadHierarchy(&h);
  for (std::span<const int16_t> chain : class_chain::Enrolled()) {
    // The tree's chain for the class's id: the id, then parent after parent up to the root.
    bool same = have;
    int16_t id = chain[0];
    for (size_t level = 1; same && level < chain.size(); ++level) {
      int16_t parent = 0;
      same = h.Parent(id, &parent) && parent == chain[level];
      id = parent;
    }
    int16_t beyond = 0;
    // The last class must itself be a root, or a chain that stops too early would pass.
    same = same && h.Parent(id, &beyond) && beyond == 0;
    if (!same && std::find(off.begin(), off.end(), chain[0]) == off.end()) off.push_back(chain[0]);
  }
  std::sort(off.begin(), off.end());
  return off;
}
