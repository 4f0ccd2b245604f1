// SPDX-License-Identifier: GPL-3.0-or-later
// The layer's edits (step numbers, stacking order, duplicates), its hit
// tests and the undo history with merges.
#include <gtest/gtest.h>

#include "annotate/history.h"
#include "annotate/layer.h"
#include "annotate/render.h"

namespace snapvane {
namespace {

TAnnotation Make(TAnnotKind kind, QPointF p1, QPointF p2 = {}) {
  TAnnotation a;
  a.Kind = kind;
  a.P1 = p1;
  a.P2 = p2;
  a.Style.Width = 4;
  return a;
}

std::vector<int> Numbers(const TAnnotationLayer& layer) {
  std::vector<int> n;
  for (const TAnnotation& a : layer.Objects())
    if (a.Kind == TAnnotKind::Step) n.push_back(a.Number);
  return n;
}

std::vector<int> Order(const TAnnotationLayer& layer) {
  std::vector<int> ids;
  for (const TAnnotation& a : layer.Objects()) ids.push_back(a.Id);
  return ids;
}

TEST(AnnotationLayer, StepMarkersCountUpRenumberOnDeleteAndCanBeSet) {
  TAnnotationLayer layer;
  const int s1 = layer.Add(Make(TAnnotKind::Step, {10, 10}));
  layer.Add(Make(TAnnotKind::Arrow, {0, 0}, {5, 5}));
  const int s2 = layer.Add(Make(TAnnotKind::Step, {20, 10}));
  const int s3 = layer.Add(Make(TAnnotKind::Step, {30, 10}));
  const int s4 = layer.Add(Make(TAnnotKind::Step, {40, 10}));
  EXPECT_EQ(Numbers(layer), (std::vector<int>{1, 2, 3, 4}));
  layer.Remove({s2});
  EXPECT_EQ(Numbers(layer), (std::vector<int>{1, 2, 3}));
  layer.Remove({s1, s4});
  EXPECT_EQ(Numbers(layer), (std::vector<int>{1}));
  EXPECT_EQ(layer.Find(s3)->Number, 1);
  layer.SetStepNumber(s3, 7);
  EXPECT_EQ(layer.NextStepNumber(), 8);
  const std::vector<int> copies = layer.Duplicate({s3}, {5, 5});
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(layer.Find(copies[0])->Number, 8);
  EXPECT_EQ(layer.Find(copies[0])->P1, QPointF(35, 15));
}

TEST(AnnotationLayer, RaiseAndLowerMoveTheChosenOnesOnePlace) {
  TAnnotationLayer layer;
  const int a = layer.Add(Make(TAnnotKind::Line, {0, 0}, {1, 1}));
  const int b = layer.Add(Make(TAnnotKind::Line, {0, 0}, {1, 1}));
  const int c = layer.Add(Make(TAnnotKind::Line, {0, 0}, {1, 1}));
  const int d = layer.Add(Make(TAnnotKind::Line, {0, 0}, {1, 1}));
  layer.Raise({a});
  EXPECT_EQ(Order(layer), (std::vector<int>{b, a, c, d}));
  layer.Raise({a, d});  // the top one stays, a moves up
  EXPECT_EQ(Order(layer), (std::vector<int>{b, c, a, d}));
  layer.Lower({a, d});  // a and d move down together, keeping their order
  EXPECT_EQ(Order(layer), (std::vector<int>{b, a, d, c}));
  layer.Lower({b});
  EXPECT_EQ(Order(layer), (std::vector<int>{b, a, d, c}));
}

TEST(AnnotationLayer, HitTestFindsTheTopmostObjectUnderThePoint) {
  TAnnotationLayer layer;
  const int rect = layer.Add(Make(TAnnotKind::Rectangle, {10, 10}, {60, 40}));
  TAnnotation filled = Make(TAnnotKind::Ellipse, {100, 10}, {140, 50});
  filled.Style.Fill = TFillMode::Filled;
  const int ellipse = layer.Add(filled);
  const int arrow = layer.Add(Make(TAnnotKind::Arrow, {0, 80}, {100, 80}));
  TAnnotation pen = Make(TAnnotKind::Pen, {});
  pen.Points = {{200, 10}, {220, 30}, {240, 10}};
  const int penId = layer.Add(pen);
  const int box = layer.Add(Make(TAnnotKind::Pixelate, {30, 20}, {45, 35}));
  TAnnotation turned = Make(TAnnotKind::Rectangle, {300, 0}, {400, 20});
  turned.Rotation = 90;  // now stands 20 wide and 100 high about (350, 10)
  turned.Style.Fill = TFillMode::Filled;
  const int rotated = layer.Add(turned);
  const struct {
    QPointF at;
    int want;
  } cases[] = {
      {{10, 25}, rect},     {{35, 12}, rect},     {{20, 25}, 0},  // outline only: the inside misses
      {{38, 28}, box},                                            // redactions are hit inside
      {{120, 30}, ellipse}, {{101, 11}, 0},  // the corner of the box is outside the ellipse
      {{50, 81}, arrow},    {{50, 90}, 0},        {{97, 80}, arrow}, {{210, 20}, penId},
      {{220, 10}, 0},       {{350, 55}, rotated}, {{310, 10}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(layer.HitTest(c.at, 2), c.want) << c.at.x() << "," << c.at.y();
  // The rubber band takes what lies wholly inside it.
  EXPECT_EQ(layer.ObjectsIn(QRectF(0, 0, 70, 50)), (std::vector<int>{rect, box}));
  EXPECT_EQ(layer.ObjectsIn(QRectF(20, 15, 40, 30)), (std::vector<int>{box}));
}

TEST(AnnotationHistory, UndoRedoStepThroughEditsAndANewEditDropsTheRedo) {
  TAnnotationLayer layer;
  TAnnotationHistory history;
  TBitmap picture(4, 4);
  auto before = layer.State();
  const int id = layer.Add(Make(TAnnotKind::Rectangle, {1, 1}, {3, 3}));
  history.Record("Draw rectangle", before, layer);
  before = layer.State();
  layer.Move({id}, {10, 0});
  history.Record("Move", before, layer);
  // An edit that changed nothing is no step.
  history.Record("Move", layer.State(), layer);
  EXPECT_EQ(history.UndoLabel(), "Move");

  EXPECT_FALSE(history.Undo(layer, picture));
  EXPECT_EQ(layer.Find(id)->P1, QPointF(1, 1));
  EXPECT_FALSE(history.Undo(layer, picture));
  EXPECT_TRUE(layer.Empty());
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.Undo(layer, picture));
  history.Redo(layer, picture);
  history.Redo(layer, picture);
  EXPECT_EQ(layer.Find(id)->P1, QPointF(11, 1));
  history.Undo(layer, picture);
  before = layer.State();
  layer.Remove({id});
  history.Record("Delete", before, layer);
  EXPECT_FALSE(history.CanRedo());
  // Ids stay unique across undo: a new object never reuses a removed id.
  history.Undo(layer, picture);
  EXPECT_NE(layer.Add(Make(TAnnotKind::Line, {}, {})), id);
}

TEST(AnnotationHistory, MergePaintsTheObjectsInAndItsUndoBringsThemBack) {
  TBitmap picture(20, 10);
  picture.Fill(kWhite);
  const TBitmap original = picture;
  TAnnotationLayer layer;
  layer.Add(Make(TAnnotKind::RedactBox, {2, 2}, {8, 8}));
  const auto objects = layer.State();
  const TBitmap composite = Composite(picture, layer);
  TAnnotationHistory history;
  ASSERT_TRUE(history.Merge(picture, layer));
  EXPECT_TRUE(layer.Empty());
  EXPECT_EQ(picture, composite);
  EXPECT_FALSE(history.Merge(picture, layer));  // nothing left to merge
  // A pixel command after the merge changes the picture; undoing the merge
  // gives back the picture before it with its objects, redo the picture
  // as it was when the merge was undone.
  picture.SetPixel(19, 9, kBlack);
  const TBitmap changed = picture;
  EXPECT_TRUE(history.Undo(layer, picture));
  EXPECT_EQ(picture, original);
  EXPECT_EQ(layer.State(), objects);
  EXPECT_TRUE(history.Redo(layer, picture));
  EXPECT_EQ(picture, changed);
  EXPECT_TRUE(layer.Empty());
}

}  // namespace
}  // namespace snapvane
