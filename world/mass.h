// TMass: a body of the world: a rigid object with a pose and velocity given as values (numbers
// or formulas), mass properties that follow one another by the chosen mass model, surface
// properties, a charge and an appearance. It keeps the points attached to it and caches its
// transforms between body, world and window coordinates. Record 1200 is what the engine reads.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "toolbox/ext_geometry.h"
#include "world/vectorthing.h"
#include "world/world_commands.h"

class TPoint;
template <class Owner>
class TPropertyTable;

constexpr int16_t kBodyRecord = 1200;
constexpr int16_t kMassRecord = 5005;
constexpr int16_t kPositionRecord = 5014;
constexpr int16_t kVelocityRecord = 5254;
constexpr int16_t kShapeUndoRecord = 5030;
constexpr int16_t kMassClass = 440;
constexpr int16_t kPointClass = 441;

// Moment models.
enum : int16_t { kMomentGiven = 1, kMomentPlanar = 2, kMomentShell = 3, kMomentSolid = 4 };

class TMass : public TVectorMass {
 public:
  SK_CLASS(kMassClass, TVectorMass)
  ~TMass() override;
  void Initialize() override;
  bool IsKindOfSignature(FourCharCode signature) override;
  int16_t GetDialogCommand() override { return cBodyDialog; }
  // The body's dialogs (10410, 10414 position and velocity, 10415 inertia) while it is selected.
  void SetupMenus() override;

  // The body's own property codes, which its getters and setters below read.
  static const TPropertyTable<TMass>& Properties();
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  int16_t GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                          UnitCode* unit, int16_t* enabled) override;
  void SetRealProperty(FourCharCode code, Extended value) override;
  int16_t GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) override;
  void SetPopupProperty(FourCharCode code, int16_t item) override;
  int16_t GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) override;
  void SetColorProperty(FourCharCode code, const SKColor& color) override;

  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  PString GetKindName() const override { return PString("Mass"); }
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadValues(TTagReader* reader, int16_t count) override;
  void EndRead(TTagReader* reader) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteValues(TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  int16_t CountValues() override;
  void TellFrame(int16_t code, THistoryCursor* cursor) override;
  virtual int16_t GetEngineTag() { return kBodyRecord; }
  // Whether the engine takes the body: only a body with a shape. A plain body is never written
  // to the engine, so it is not in the frame layout either.
  virtual bool IsEngineBody() { return false; }
  void GetPositionTag(TagRoutine routine, void* data) override { routine(kPositionRecord, data); }
  void GetShapeTag(TagRoutine routine, void* data) override { routine(kShapeUndoRecord, data); }
  void EachValue(ValueRoutine routine, void* data) override;
  void Changed(TEquation* part) override;
  void DoToProperty(FourCharCode code, int16_t* handled, TagRoutine routine, void* data) override;
  bool GoesWith(TLink* object) override;
  void NoteUser(FourCharCode code, TLink* user) override;

  // ---- vector things ----
  int16_t GetIDForVectors() override { return fID; }
  void GetVelocityValues(TEquation* values[3]) override;
  void SetVelocity(const ExtVector& v) override;

  // ---- mass model ----
  virtual void SetMaterial(int16_t number);
  virtual void ClearMaterial();
  virtual int16_t GetMaterial();
  virtual bool SetMomentModel(int16_t model);
  virtual int16_t GetMomentModel();
  virtual void UpdateChargeSign();
  virtual void CalcArea() {}
  virtual void CalcDensity();
  virtual void CalcMass();
  virtual void CalcMoment();
  virtual Extended GetPlanarMoment() { return 0; }
  virtual Extended GetShellMoment() { return 0; }
  virtual Extended Get3DSolidMoment() { return 0; }
  virtual Extended GetArea();
  virtual Extended GetDensity();
  virtual TEquation* GetMassValue();
  virtual Extended GetMass();
  virtual TEquation* GetMomentValue();
  virtual Extended GetMoment();
  virtual void SetArea(Extended area);
  virtual void SetDensity(Extended density);
  virtual void SetMassValue(TEquation* value);
  virtual void SetMassFormula(const PString& text);
  virtual void SetMass(Extended mass);
  virtual void SetMomentValue(TEquation* value);
  virtual void SetMomentFormula(const PString& text);
  virtual void SetMoment(Extended moment);
  void ShapeChanged(int16_t flag) override;

  // ---- pose and geometry (body coordinates in metres, y up; window pixels v down) ----
  virtual void SetAnchorMode(int16_t mode) { fAnchorMode = mode; }
  // A recorded frame's pose, velocity and the engine's cosine and sine of the angle.
  virtual void SetFrameState(const ExtTriple& pose, const ExtTriple& velocity, Extended cosine,
                             Extended sine);
  void BuildBodyToWorld() override;
  void GetBodyToWorld(TransformRecord* out) override;
  virtual void BuildWorldToBody();
  void GetWorldToBody(TransformRecord* out) override;
  void PrepareScreen(const TransformRecord& view) override;
  void GetBodyToScreen(TransformRecord* out) override { *out = fBodyToScreen; }
  virtual void BuildScreenToBody();
  void GetScreenToBody(TransformRecord* out) override;
  void GetWorldPose(ExtTriple* out, int16_t withAngle) override;
  // A point (withAngle 0) or a pose between body and world coordinates.
  void LocalToWorld(ExtTriple* v, int16_t withAngle) override;
  void WorldToLocal(ExtTriple* v, int16_t withAngle) override;
  void LocalToWorldPoint(ExtVector* v);
  void WorldToLocalPoint(ExtVector* v);
  void ScreenToLocal(SKPoint p, ExtTriple* out, int16_t withAngle) override;
  void LocalToQD(const ExtVector& v, SKPoint* out) override;
  void SetWorldPose(const ExtTriple& pose) override;
  void MoveWorldBy(const ExtVector& d) override;
  void SetAngle(Extended angle) override;
  Extended GetAngle() override;
  void PoseChanged() override;
  void ViewChanged() override;
  // A new window size: the screen geometry is made again.
  void SetViewSize(int32_t) override { ViewChanged(); }
  virtual void GetScreenCorners(SKPoint corners[4]);
  // Attaching makes the gadget the body's picture (the former one is let go); detaching the
  // current picture clears it. Each side tells the other.
  virtual void SetPicture(TLink* gadget, int16_t attach);
  // The attached picture, drawn into the body's box on the screen.
  virtual void DrawPicture(const SKRect& rect);
  virtual void CalcOriginQDPos();
  SKPoint GetQDPos() override;
  ExtVector GetOriginScreen() override;
  virtual void CalcRadius();
  // (left, top) and (right, bottom) of the square that holds the body wherever it turns.
  void GetWorldBounds(ExtVector* first, ExtVector* second) override;
  ExtVector GetBoxSize() override;
  virtual ExtVector GetLocalCofM();
  virtual ExtVector GetWorldCofM();
  virtual bool Vect2Inside(const ExtVector& p);
  virtual bool MayContain(SKPoint) { return true; }
  virtual bool ShapeInRect(const SKRect&) { return true; }
  // The owner world's snap step (0 without one).
  Extended GetSnapStep();

  // ---- drawing and picking ----
  void Draw(const SKRect& rect, uint8_t mode) override;
  // The outline and fill, in the window; nothing in a plain body.
  virtual void DrawShape(const SKRect&, uint8_t, bool, int16_t) {}
  // The dashed line from an outside point to the body origin (the ground marks its points).
  virtual void DrawPointLink(TPoint* point, int16_t outside);
  void DrawHandles(const SKRect& rect, int16_t from, int16_t to) override;
  bool IsResizable() override { return true; }
  bool InRect(const SKRect& rect) override;
  bool HitTestDeep(SKPoint point, TDrawLink** out) override;
  bool HitTest(SKPoint p) override;
  // Handle 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
  bool HitHandle(SKPoint p, int16_t* handle) override;
  virtual bool IsTinyOnScreen();
  // The mark drawn on the body's origin: "PlusIcon", "MinusIcon", "COMIcon" or none.
  const char* MarkIcon() const;
  // The frame inset of the outline for the pen width (0 for 1, pen width / 4 otherwise).
  int16_t FrameInset() const { return fPenWidth <= 1 ? 0 : static_cast<int16_t>(fPenWidth / 4); }

  // ---- points, drawing order ----
  void EachPoint(void (*routine)(TPoint*, void*), void* data);
  void SetInFront(TDrawLink* body, int16_t redraw) override;
  TDrawLink* GetInFront() override { return fInFrontM; }

  // ---- input menus ----
  virtual PString GetInMenuName() { return PString("InMassMenu"); }
  virtual PString GetOutMenuName() { return PString("OutMassMenu"); }
  virtual bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                          Extended* old2, int32_t reserved, Extended* low1, Extended* high1,
                          Extended* low2, Extended* high2);

  TMass* fInFrontM = nullptr;
  // The picture gadget drawn in the body's place, or null.
  TLink* fPictureGadget = nullptr;
  int16_t fBodyToWorldValid = 0;
  TransformRecord fBodyToWorld = kIdentityTransform;
  int16_t fWorldToBodyValid = 0;
  TransformRecord fWorldToBody = kIdentityTransform;
  int16_t fBodyToScreenValid = 0;
  TransformRecord fBodyToScreen = kIdentityTransform;
  int16_t fScreenToBodyValid = 0;
  TransformRecord fScreenToBody = kIdentityTransform;
  int16_t fScreenCornersValid = 0;
  SKPoint fScreenCorners[4] = {};
  int16_t fEngineWord = 0;
  int16_t fAnchorMode = 0;
  TEquation* fSpareValue1 = nullptr;
  TEquation* fSpareValue2 = nullptr;
  Extended fRadiusSquared = 0;
  ExtRect fBox = kZeroRect;
  TEquation* fX = nullptr;
  TEquation* fY = nullptr;
  TEquation* fAngle = nullptr;
  TEquation* fVX = nullptr;
  TEquation* fVY = nullptr;
  TEquation* fOmega = nullptr;
  TEquation* fMassValue = nullptr;
  TEquation* fMomentValue = nullptr;
  TEquation* fCofMX = nullptr;
  TEquation* fCofMY = nullptr;
  TEquation* fStaticFriction = nullptr;
  TEquation* fKineticFriction = nullptr;
  TEquation* fElasticity = nullptr;
  TEquation* fCharge = nullptr;
  Extended fArea = 1.0L;
  Extended fDensity = 1.0L;
  int16_t fMaterial = 1;
  int16_t fMomentModel = kMomentPlanar;
  int16_t fMassGiven = 0;
  int16_t fMomentGiven = 0;
  int16_t fAreaValid = 0;
  int16_t fDensityValid = 0;
  int16_t fMassValid = 0;
  int16_t fMomentValid = 0;
  // The mass and the moment the body was last read with (NaN when none): a value computed from
  // the shape that agrees with one of them within what single-precision sizes can change is
  // that value, so that a document read and written again gives its bytes back.
  Extended fReadMass = std::numeric_limits<Extended>::quiet_NaN();
  Extended fReadMoment = std::numeric_limits<Extended>::quiet_NaN();
  std::vector<TPoint*> fPoints;
  int16_t fPenWidth = 1;
  int16_t fFilled = 0;
  int16_t fPattern = 1;  // 1-based entry of the fill-pattern table (resources 11 to 34)
  SKColor fFillColor{65535, 65535, 65535};
  int16_t fShowCofM = 1;
  int16_t fShowCharge = 0;
  int16_t fTrackOutline = 0;
  int16_t fChargeSign = 1;
  SKPoint fOriginQDPos = 0;
  ExtVector fOriginScreen = kZeroVector;
  int16_t fOriginValid = 0;

 protected:
  // The world extent of the owner's bodies (left, top, right, bottom), for input ranges.
  ExtRect GetWorldExtent();
};

TMass* NewMass();
// Registers the body and point classes ("TPoint", "TMass", "TAnchor").
void RegisterMassClasses();
