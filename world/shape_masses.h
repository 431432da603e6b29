// Shape masses: bodies whose outline is a box of a width and a height. TRectangle is a
// rectangle (or a square, once record 5214 made it one), TOval a circle of the width's diameter.
#pragma once

#include "world/mass.h"

constexpr int16_t kOvalBodyRecord = 1202;
constexpr int16_t kRectangleBodyRecord = 1203;
constexpr int16_t kSquareShapeRecord = 5214;
constexpr int16_t kOvalRecord = 5007;

class TShapeMass : public TMass {
 public:
  SK_CLASS(510, TMass)
  void Initialize() override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void CalcRadius() override;

  virtual int16_t GetBodyTag() { return 0; }
  bool IsEngineBody() override { return GetBodyTag() != 0; }
  // anchor: the fixed corner; corner: the dragged one (world); the transforms map between the
  // world and the frame at the anchor with the body's axes.
  virtual void Resize(const ExtVector& anchor, const ExtVector& corner, const TransformRecord& worldToLocal,
                      const TransformRecord& localToWorld);
  virtual void SetDefaultSize(Extended size);
  // The world's default size, 0.1 without a world.
  void SetDefaultSizeFor(TLink* world);
  bool IsValid() override { return fShapeSize.x > 0 && fShapeSize.y > 0; }
  TCommand* MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) override;
  TCommand* MakeResizeTracker(void* view, TLink* world, int16_t handle, const TrackerPress& press) override;
  // The rubber band of a creation or resize drag between two view points.
  virtual void DrawResizeFeedback(SKPoint start, SKPoint current);
  // Width and height as the bounds use them (a square's height is its width).
  Extended Width() const { return fShapeSize.x; }
  Extended Height() const { return fSquare == 1 ? fShapeSize.x : fShapeSize.y; }

  ExtVector fShapeSize = kZeroVector;
  int16_t fSquare = 0;
};

class TRectangle : public TShapeMass {
 public:
  SK_CLASS(511, TShapeMass)
  int16_t GetBodyTag() override { return kRectangleBodyRecord; }
  void CalcArea() override;
  Extended GetPlanarMoment() override;
  Extended GetShellMoment() override { return 2 * GetPlanarMoment(); }
  Extended Get3DSolidMoment() override { return 0.8L * GetPlanarMoment(); }
  void DrawShape(const SKRect& rect, uint8_t mode, bool framed, int16_t inset) override;
  void DrawPointLink(TPoint* point, int16_t outside) override;
  bool ShapeInRect(const SKRect& rect) override;
};

class TOval : public TShapeMass {
 public:
  SK_CLASS(512, TShapeMass)
  void Initialize() override;
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  int16_t GetBodyTag() override { return kOvalBodyRecord; }
  void CalcArea() override;
  Extended GetPlanarMoment() override;
  Extended GetShellMoment() override;
  Extended Get3DSolidMoment() override;
  bool Vect2Inside(const ExtVector& p) override { return VectorLengthSquared(p) <= fRadiusSquared; }
  void DrawShape(const SKRect& rect, uint8_t mode, bool framed, int16_t inset) override;
  void DrawPointLink(TPoint* point, int16_t outside) override;
  bool ShapeInRect(const SKRect& rect) override;
  // The circle in the dragged box, with a radius line from its centre to the right.
  void DrawResizeFeedback(SKPoint start, SKPoint current) override;

  int16_t fShowZeroLine = 1;
};

TRectangle* NewRectangle();
TOval* NewOval();
void RegisterShapeClasses();
