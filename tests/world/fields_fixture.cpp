#include "fields_fixture.h"

#include <new>

namespace fieldtest {

void TDisc::WriteRecord(int16_t tag, TTagWriter* writer) {
  auto value = [&](Extended x) { writer->WriteFlaggedReal(x); };
  if (tag == 1202) {
    writer->WriteExtended(1);
    writer->WriteExtended(0);
  } else if (tag == 1200) {
    for (Extended x : {fX, fY, Extended(0), Extended(0), Extended(0), Extended(0), fMass,
                       Extended(1), Extended(0), Extended(0), Extended(0.5), Extended(0.25),
                       Extended(0.75), fCharge, Extended(0), Extended(0)})
      value(x);
    writer->WriteShort(0);
    writer->WriteShort(0);
  } else {
    TThing::WriteRecord(tag, writer);
  }
}

void TDisc::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(1202, this);
  writer->WriteTag(1200, this);
}

void TDot::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != 1500) return TThing::WriteRecord(tag, writer);
  writer->WriteObjectRef(fBody);
  writer->WriteFlaggedReal(fDX);
  writer->WriteFlaggedReal(fDY);
  writer->WriteFlaggedReal(0);
}

void TDot::WriteRecords(TTagWriter* writer) { writer->WriteTag(1500, this); }

void TDot::GetWorldPose(ExtTriple* out, int16_t) {
  ExtTriple base{0, 0, 0};
  if (auto* b = dynamic_cast<TThing*>(fBody)) b->GetWorldPose(&base, 1);
  *out = {base.x + fDX, base.y + fDY, 0};
}

namespace {
// Worlds of these tests record nothing.
class TNoHistory : public TWorldHistory {
 public:
  void Allocate() override {}
  int16_t TruncateAfterCurrent() override { return 0; }
  int16_t WrappedFrames() override { return 0; }
  int16_t LastFrame() override { return -1; }
  void Purge(int16_t) override {}
  int16_t CurrentFrame() const override { return -1; }
};
}  // namespace

Scene::Scene() {
  streamtest::SetUpClasses();
  SetWorldHistoryFactory([]() -> TWorldHistory* { return new TNoHistory(); });
  world = new TTestWorld();
  world->Initialize();
  ground = new TGround();
  ground->Initialize();
  ground->SetID(0);
  world->fGround = ground;
  TLink::LinkAdd(world, ground);
}

Scene::~Scene() {
  world->FreeLinkedObjects();
  world->Free();
}

TDisc* Scene::Disc(int16_t id, Extended x, Extended y, Extended charge) {
  auto* d = new TDisc();
  d->Initialize();
  d->SetID(id);
  d->fX = x;
  d->fY = y;
  d->fCharge = charge;
  TLink::LinkAdd(world, d);
  return d;
}

TDot* Scene::Dot(int16_t id, TLink* body, Extended dx, Extended dy) {
  auto* p = new TDot();
  p->Initialize();
  p->SetID(id);
  p->fBody = body;
  p->fDX = dx;
  p->fDY = dy;
  TLink::LinkAdd(world, p);
  if (body) TLink::LinkAdd(p, body);
  return p;
}

void Scene::Attach(TConstraint* c, std::initializer_list<TLink*> points) {
  for (TLink* p : points) TLink::LinkAdd(c, p);
}

std::vector<TStreamObject*> Scene::Objects() const { return Without({}); }

std::vector<TStreamObject*> Scene::Without(const std::vector<TLink*>& skip) const {
  std::vector<TStreamObject*> out;
  for (TLink* o : world->LinksSnapshot()) {
    if (o == ground) continue;
    bool skipped = false;
    for (TLink* s : skip) skipped = skipped || s == o;
    if (!skipped) out.push_back(o);
  }
  return out;
}

int32_t EngineRead(const std::string& bytes) {
  static const int32_t started = init_engine();
  (void)started;
  int32_t handle = new_world();
  int32_t code = read_world(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                            static_cast<int32_t>(bytes.size()));
  free_world(handle);
  return code;
}

std::string Str(const PString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

std::string TextOf(const TEquation& e) {
  PString t;
  e.GetText(&t);
  return Str(t);
}

std::vector<Term> TermsOf(TConstraint* c) {
  c->PrepareElements();
  std::vector<Term> out;
  for (int16_t i = 1; i <= c->ElementCount(); ++i) {
    TConstraintElement* e = c->ElementAt(i);
    out.push_back({e->fKind, e->fSense, e->fComponent, TextOf(*e)});
  }
  return out;
}

}  // namespace fieldtest
