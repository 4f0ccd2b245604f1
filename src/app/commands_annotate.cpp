// SPDX-License-Identifier: GPL-3.0-or-later
// The Annotate commands: one tool per command (select, arrow, line,
// rectangle, ellipse, pen, highlighter, text, step marker, spotlight and
// the three redactions), the layer's undo and redo, delete, raise, lower,
// duplicate, step numbering and merging into the picture; the Annotate
// tool bar with the colour, width, fill, strength and font controls. The
// tool and its style are kept in softinit.ini.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "app/annotationeditor.h"
#include "app/appsettings.h"
#include "app/commandfamilies.h"
#include "app/imageview.h"

namespace snapvane {

namespace {

// Declares the annotation tools and layer commands, and runs a tool bar that shows and edits the
// current style. A control's change goes through Apply to the active view's selected objects or,
// with none selected, to the shared AnnotToolSettings(), and Save then writes those settings to
// the store. Sync carries state the other way, from selection or settings into the controls, while
// m_syncing keeps its own setValue calls from coming back as edits. Declare comes before Built,
// which needs the finished widgets and reads the stored settings before it builds the bar.
struct TToolEntry {
  TAnnotTool Tool;
  const char* Name;
  const char* Caption;
  const char* Hint;
  // One letter, compared with the pressed key by the handler that Built sets. Declare does not
  // pass it to the TCommand, so it never becomes a window shortcut. If two rows had the same
  // letter, the second could not be reached by key, since the first match wins.
  const char* Shortcut;
  const char* Icon;
};

// The hints of the redactions say which is safe: a box keeps nothing of
// what it covers, pixelate and blur keep a little.
const TToolEntry kTools[] = {
    {TAnnotTool::Select, "AnnotSelect1", "&Select", "Select (V)|Select, move, resize and rotate annotations",
     "V", "anselect"},
    {TAnnotTool::Arrow, "AnnotArrow1", "&Arrow", "Arrow (A)|Draw an arrow (Shift: steps of 45 degrees)", "A",
     "anarrow"},
    {TAnnotTool::Line, "AnnotLine1", "&Line", "Line (L)|Draw a line (Shift: steps of 45 degrees)", "L",
     "anline"},
    {TAnnotTool::Rectangle, "AnnotRectangle1", "&Rectangle",
     "Rectangle (R)|Draw a rectangle (Shift: a square)", "R", "anrect"},
    {TAnnotTool::Ellipse, "AnnotEllipse1", "&Ellipse", "Ellipse (E)|Draw an ellipse (Shift: a circle)", "E",
     "anellipse"},
    {TAnnotTool::Pen, "AnnotPen1", "&Pen", "Pen (P)|Draw freehand", "P", "anpen"},
    {TAnnotTool::Highlighter, "AnnotHighlighter1", "&Highlighter",
     "Highlighter (H)|Mark text with a translucent colour that keeps it readable", "H", "anhighlight"},
    {TAnnotTool::Text, "AnnotText1", "&Text",
     "Text (T)|Write text (Return for a new line, Ctrl+Return or a click outside to finish; double click to "
     "edit)",
     "T", "antext"},
    {TAnnotTool::Step, "AnnotStep1", "Step &number", "Step number (N)|Place numbered markers that count up",
     "N", "anstep"},
    {TAnnotTool::Spotlight, "AnnotSpotlight1", "Spot&light", "Spotlight (O)|Dim everything outside the box",
     "O", "anspot"},
    {TAnnotTool::RedactBox, "AnnotRedact1", "Black &box",
     "Black box (B)|Cover the area with a solid colour: nothing of what is under it is kept (the safest "
     "redaction)",
     "B", "anredact"},
    {TAnnotTool::Pixelate, "AnnotPixelate1", "Pi&xelate",
     "Pixelate (X)|Pixelate the area: can be weaker than a black box (small blocks of text have been read "
     "back); use large blocks",
     "X", "anpixel"},
    {TAnnotTool::Blur, "AnnotBlur1", "Bl&ur",
     "Blur (U)|Blur the area: can be weaker than a black box (a light blur can be undone); use a large "
     "radius",
     "U", "anblur"},
};

bool HasView(const TCommandState& s) { return s.ActiveView != nullptr; }
// The null test comes first because ActiveView may be nullptr. The cast lets the rule call
// Annotator() on the state's const view; rules run at every RefreshCommands, so they should only
// read.
bool HasSelected(const TCommandState& s) {
  return s.ActiveView && !const_cast<TImageView*>(s.ActiveView)->Annotator().Selected().empty();
}
bool CanUndo(const TCommandState& s) {
  return s.ActiveView && const_cast<TImageView*>(s.ActiveView)->Annotator().History().CanUndo();
}
bool CanRedo(const TCommandState& s) {
  return s.ActiveView && const_cast<TImageView*>(s.ActiveView)->Annotator().History().CanRedo();
}
bool HasObjects(const TCommandState& s) {
  return s.ActiveView && !const_cast<TImageView*>(s.ActiveView)->Annotator().Layer().Empty();
}

// Red is in the low byte, then green, then blue: orange (255, 128, 0) is stored as 255 + 128 * 256
// = 33023 and comes back the same. Alpha has no place in the number, so a translucent colour
// returns opaque.
QColor FromTColor(int c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
int ToTColor(const QColor& c) { return static_cast<int>(RGB(c.red(), c.green(), c.blue())); }

// The tool bar's controls, kept in step with the chosen tool and selection.
class TAnnotateBar : public QObject {
 public:
  TAnnotateBar(TCommandContext& ctx) : m_ctx(ctx) {}

  void Build(QToolBar* bar);
  void Watch(TImageView* view) {
    if (!view) return;
    // OnEditor, ChooseTool and the tab change all come here, often for a view already watched; the
    // unique connection keeps that to one Sync per signal. Views watched earlier stay connected,
    // and a change in one of them just makes Sync read the active view again.
    connect(&view->Annotator(), &TAnnotationEditor::Changed, this, &TAnnotateBar::Sync, Qt::UniqueConnection);
  }
  void Sync();
  void ChooseColor(bool fill);
  // A plain letter typed on a page's view chooses the tool of that key.
  void SetToolKeys(std::function<bool(int)> keys) { m_toolKeys = std::move(keys); }
  // Installed on qApp, so it sees events for the whole application and tests the cheap condition
  // first. Returning true consumes the key; false lets it go on to its receiver.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !m_toolKeys) return false;
    auto* view = qobject_cast<TImageView*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out because it tells where the key sits, not that a modifier is
    // held. With Shift, Ctrl, Alt or Meta down the key passes through, so Ctrl+A does not choose
    // the arrow.
    if (!view || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* pages = m_ctx.Window()->findChild<QTabWidget*>("PageControl1");
    if (!pages || !pages->isAncestorOf(view)) return false;
    return m_toolKeys(key->key());
  }

 private:
  void Apply(const std::function<void(TAnnotStyle&)>& change);
  void Save();
  static void SetIcon(QToolButton* b, const QColor& c, bool fill);

  TCommandContext& m_ctx;
  QToolButton* m_color = nullptr;
  QToolButton* m_fillColor = nullptr;
  QComboBox* m_fill = nullptr;
  QSpinBox* m_width = nullptr;
  QLabel* m_strengthLabel = nullptr;
  QSpinBox* m_strength = nullptr;
  QFontComboBox* m_font = nullptr;
  QSpinBox* m_fontSize = nullptr;
  QToolButton* m_bold = nullptr;
  QToolButton* m_italic = nullptr;
  QToolButton* m_textBox = nullptr;
  // The actions that addWidget returns. A widget in a QToolBar is shown and hidden through its
  // action, not by its own setVisible, so Sync switches these lists as groups.
  std::vector<QAction*> m_fontActions, m_strengthActions;
  std::function<bool(int)> m_toolKeys;
  bool m_syncing = false;
};

// The command handlers, the bar's key handler and the tab connection capture this object, so it
// must live as long as the commands it declared. The bar is a member and goes with it; as a
// QObject it then drops its connections and its event filter.
class TAnnotateCommands : public TCommandFamily {
 public:
  explicit TAnnotateCommands(TCommandContext& context) : m_ctx(context), m_bar(context) {}

  void Declare(TCommandTable& t) override {
    using namespace place;
    t.AddMenu(
        {.Name = "Annotate1", .Caption = "&Annotate", .Place = {kMenuBar, 55}, .Enabled = rule::NeedsPage});
    // The thirteen tools take positions 10 to 130, the black box at 110 behind a separator. The
    // layer commands start at 200, so six more tools fit before the numbers meet.
    int at = 10;
    for (const TToolEntry& e : kTools) {
      const TAnnotTool tool = e.Tool;
      t.Add({.Name = e.Name,
             .Caption = e.Caption,
             .Hint = e.Hint,
             .Icon = e.Icon,
             .Check = TCheck::Off,
             .Group = "AnnotTools",
             .Places = {{"Annotate1", at, tool == TAnnotTool::RedactBox},
                        {kAnnotateBar, at, tool == TAnnotTool::RedactBox}},
             .Enabled = HasView,
             .Run = [this, tool] { ChooseTool(tool); }});
      at += 10;
    }
    t.Add({.Name = "AnnotUndo1",
           .Caption = "&Undo Annotation",
           .Hint = "Undo|Undo the last annotation change",
           .Shortcut = "Ctrl+Z",
           .Places = {{"Annotate1", 200, true}},
           .Enabled = CanUndo,
           .Run = [this] { OnEditor([](TAnnotationEditor& e) { e.Undo(); }); }});
    t.Add({.Name = "AnnotRedo1",
           .Caption = "&Redo Annotation",
           .Hint = "Redo|Redo the annotation change undone last",
           .Shortcut = "Ctrl+Shift+Z",
           .Places = {{"Annotate1", 210}},
           .Enabled = CanRedo,
           .Run = [this] { OnEditor([](TAnnotationEditor& e) { e.Redo(); }); }});
    t.Add({.Name = "AnnotDelete1",
           .Caption = "&Delete",
           .Hint = "Delete|Delete the selected annotations",
           .Shortcut = "Del",
           .Places = {{"Annotate1", 220, true}},
           .Enabled = HasSelected,
           .Run = [this] { OnEditor([](TAnnotationEditor& e) { e.DeleteSelected(); }); }});
    t.Add({.Name = "AnnotDuplicate1",
           .Caption = "D&uplicate",
           .Hint = "Duplicate|Copy the selected annotations",
           .Shortcut = "Ctrl+D",
           .Places = {{"Annotate1", 230}},
           .Enabled = HasSelected,
           .Run = [this] { OnEditor([](TAnnotationEditor& e) { e.DuplicateSelected(); }); }});
    t.Add({.Name = "AnnotRaise1",
           .Caption = "Bring &Forward",
           .Hint = "Bring forward|Move the selected annotations one step up",
           .Shortcut = "Ctrl+]",
           .Places = {{"Annotate1", 240}},
           .Enabled = HasSelected,
           .Run = [this] { OnEditor([](TAnnotationEditor& e) { e.RaiseSelected(); }); }});
    t.Add({.Name = "AnnotLower1",
           .Caption = "Send Bac&kward",
           .Hint = "Send backward|Move the selected annotations one step down",
           .Shortcut = "Ctrl+[",
           .Places = {{"Annotate1", 250}},
           .Enabled = HasSelected,
           .Run = [this] { OnEditor([](TAnnotationEditor& e) { e.LowerSelected(); }); }});
    t.Add({.Name = "AnnotStepNumber1",
           .Caption = "Set Step &Number...",
           .Hint = "Set step number|Give the selected step marker another number",
           .Places = {{"Annotate1", 260}},
           .Enabled = HasSelected,
           .Run = [this] { SetStepNumber(); }});
    // On the tool bar, 300 puts this after the last tool at 130. The style controls still come
    // behind it, because Build appends them to a bar that already has its buttons.
    t.Add({.Name = "AnnotMerge1",
           .Caption = "&Merge Into Picture",
           .Hint = "Merge|Paint the annotations into the picture (undo brings them back)",
           .Shortcut = "Ctrl+M",
           .Icon = "anmerge",
           .Places = {{"Annotate1", 270, true}, {kAnnotateBar, 300, true}},
           .Enabled = HasObjects,
           .Run = [this] { OnEditor([](TAnnotationEditor& e) { e.Merge(); }); }});
  }

  void Built() override {
    // Must come before Build, which ends with a Sync: read later, the settings would not show in
    // the controls until something else caused another Sync.
    ReadSettings();
    auto* bar = m_ctx.Window()->findChild<QToolBar*>(place::kAnnotateBar);
    if (bar) m_bar.Build(bar);
    // The page now in front needs its editor connected and its selection shown at once, otherwise
    // the bar would still display the style of the page before.
    if (auto* pages = m_ctx.Window()->findChild<QTabWidget*>("PageControl1"))
      QObject::connect(pages, &QTabWidget::currentChanged, &m_bar, [this] {
        m_bar.Watch(m_ctx.ActiveView());
        m_bar.Sync();
      });
    // The one-letter tool keys work while a page's view has the keyboard;
    // as window shortcuts they would take the letters of the menus and of
    // the full-screen view.
    qApp->installEventFilter(&m_bar);
    m_bar.SetToolKeys([this](int key) {
      // The comparison is by key code, so Caps Lock makes no difference. A disabled action ignores
      // trigger(), but the letter is consumed all the same.
      for (const TToolEntry& e : kTools)
        if (QKeySequence(QString::fromLatin1(e.Shortcut)) == QKeySequence(key)) {
          m_ctx.Action(e.Name)->trigger();
          return true;
        }
      return false;
    });
  }

 private:
  static const char* ActionOf(TAnnotTool tool) {
    for (const TToolEntry& e : kTools)
      if (e.Tool == tool) return e.Name;
    // A tool without a row falls back to the select command, so callers get a usable action name
    // and not null.
    return kTools[0].Name;
  }

  // The shared path of the layer commands. The view is looked up when the command runs, not when
  // it is declared, so the handler acts on the page in front at that moment.
  void OnEditor(const std::function<void(TAnnotationEditor&)>& f) {
    TImageView* view = m_ctx.ActiveView();
    if (!view) return;
    // Before the edit, so that a Changed signal sent during f already reaches the bar.
    m_bar.Watch(view);
    f(view->Annotator());
    // Sets Tag but does not clear it: after an undo back to the start of the history, Tag keeps
    // the value it had.
    if (view->Annotator().History().CanUndo()) view->Tag = 1;
    m_ctx.RefreshCommands();
  }

  void ChooseTool(TAnnotTool tool) {
    TImageView* view = m_ctx.ActiveView();
    if (!view) return;
    // Text still being typed is finished while the old tool is in force, before the shared setting
    // changes below.
    view->Annotator().CommitText();
    AnnotToolSettings().Tool = tool;
    m_ctx.Action(ActionOf(tool))->setChecked(true);
    view->SetMouseInteraction(TMouseInteraction::miAnnotate);
    m_bar.Watch(view);
    m_bar.Sync();
    // Save leaves the tool out, so its number is stored here.
    m_ctx.Settings().WriteInt("annottool", static_cast<int>(tool));
  }

  void SetStepNumber() {
    TImageView* view = m_ctx.ActiveView();
    if (!view) return;
    TAnnotationEditor& editor = view->Annotator();
    const TAnnotation* step = nullptr;
    // With several markers selected, the last one in Selected() is taken. HasSelected enables the
    // command for objects of any kind, so a selection of arrows alone gets this far and leaves
    // step null.
    for (int id : editor.Selected())
      if (const TAnnotation* a = editor.Layer().Find(id); a && a->Kind == TAnnotKind::Step) step = a;
    if (!step) {
      m_ctx.Dialogs().Inform("Please select a step marker");
      return;
    }
    QInputDialog dialog(m_ctx.Window());
    dialog.setObjectName("StepNumberDialog");
    dialog.setWindowTitle("Step Number");
    dialog.setLabelText("Number:");
    dialog.setInputMode(QInputDialog::IntInput);
    // Range before value: the dialog starts with 0 to 99 and clamps, so marker 150 would otherwise
    // appear as 99.
    dialog.setIntRange(1, 9999);
    dialog.setIntValue(step->Number);
    if (!m_ctx.Dialogs().RunDialog(dialog)) return;
    const int id = step->Id, number = dialog.intValue();
    editor.Edit("Step number", [&](TAnnotationLayer& layer) { layer.SetStepNumber(id, number); });
    view->Tag = 1;
    m_ctx.RefreshCommands();
  }

  void ReadSettings() {
    const TSettingsStore& s = m_ctx.Settings();
    TAnnotToolSettings& t = AnnotToolSettings();
    // A default style supplies the fallback for most keys that the store does not hold yet.
    const TAnnotStyle d;
    t.Tool =
        static_cast<TAnnotTool>(std::clamp(s.ReadInt("annottool", 0), 0, static_cast<int>(TAnnotTool::Blur)));
    t.Style.Color = FromTColor(s.ReadInt("annotcolor", ToTColor(d.Color)));
    t.Style.FillColor = FromTColor(s.ReadInt("annotfillcolor", ToTColor(d.FillColor)));
    t.Style.Width = std::clamp(s.ReadInt("annotwidth", static_cast<int>(d.Width)), 1, 50);
    // The numbers 0 to 2 are also the positions of Outline, Filled and Both in the combo box,
    // which casts its index straight to TFillMode. Reordering either side changes what stored
    // settings mean.
    t.Style.Fill = static_cast<TFillMode>(std::clamp(s.ReadInt("annotfill", 0), 0, 2));
    t.Style.FontFamily = QString::fromStdString(s.ReadString("annotfont", d.FontFamily.toStdString()));
    t.Style.FontSize = std::clamp(s.ReadInt("annotfontsize", d.FontSize), 4, 400);
    t.Style.Bold = s.ReadBool("annotbold", false);
    t.Style.Italic = s.ReadBool("annotitalic", false);
    t.Style.TextBox = s.ReadBool("annottextbox", false);
    // These are the limits Sync gives the strength box, so showing a stored value does not alter
    // it.
    t.PixelateBlock =
        std::clamp(s.ReadInt("annotpixelblock", kDefaultPixelateBlock), kMinPixelateBlock, kMaxPixelateBlock);
    t.BlurRadius =
        std::clamp(s.ReadInt("annotblurradius", kDefaultBlurRadius), kMinBlurRadius, kMaxBlurRadius);
    t.SpotlightDim = std::clamp(s.ReadInt("annotspotdim", 55), 0, 100);
    t.RedactColor = FromTColor(s.ReadInt("annotredactcolor", 0));
  }

  TCommandContext& m_ctx;
  TAnnotateBar m_bar;
};

// --- the tool bar --------------------------------------------------------------

void TAnnotateBar::SetIcon(QToolButton* b, const QColor& c, bool fill) {
  // A glyph with the colour under it: a pen's "A" for lines and text, an
  // outlined square for the fill.
  QPixmap pm(18, 18);
  // A new QPixmap has undefined contents, which would show around the glyph without this.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.4));
  if (fill) {
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(4.5, 2.5, 9, 9));
  } else {
    p.drawLine(QPointF(4, 12), QPointF(9, 2));
    p.drawLine(QPointF(9, 2), QPointF(14, 12));
    p.drawLine(QPointF(6, 8.5), QPointF(12, 8.5));
  }
  // Smoothing goes off for the colour bar to keep its edges sharp. It fills x 4 to 13 and y 14 to
  // 16, just under the glyph, whose lines end at y 12.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRect(4, 14, 10, 3), c);
  b->setIcon(QIcon(pm));
}

void TAnnotateBar::Build(QToolBar* bar) {
  bar->addSeparator();
  m_color = new QToolButton(bar);
  m_color->setObjectName("AnnotColorButton");
  m_color->setToolTip("Colour of lines, text and markers (of a black box: its colour)");
  connect(m_color, &QToolButton::clicked, this, [this] { ChooseColor(false); });
  bar->addWidget(m_color);
  m_fillColor = new QToolButton(bar);
  m_fillColor->setObjectName("AnnotFillColorButton");
  m_fillColor->setToolTip("Fill colour of shapes and text boxes");
  connect(m_fillColor, &QToolButton::clicked, this, [this] { ChooseColor(true); });
  bar->addWidget(m_fillColor);
  m_fill = new QComboBox(bar);
  m_fill->setObjectName("AnnotFillCombo");
  m_fill->addItems({"Outline", "Filled", "Both"});
  m_fill->setToolTip("Outline, filled or both");
  bar->addWidget(m_fill);
  m_width = new QSpinBox(bar);
  m_width->setObjectName("AnnotWidthSpin");
  m_width->setRange(1, 50);
  m_width->setToolTip("Line width in pixels");
  bar->addWidget(m_width);
  m_strengthLabel = new QLabel(bar);
  m_strengthActions.push_back(bar->addWidget(m_strengthLabel));
  m_strength = new QSpinBox(bar);
  m_strength->setObjectName("AnnotStrengthSpin");
  m_strengthActions.push_back(bar->addWidget(m_strength));
  m_font = new QFontComboBox(bar);
  m_font->setObjectName("AnnotFontCombo");
  m_fontActions.push_back(bar->addWidget(m_font));
  m_fontSize = new QSpinBox(bar);
  m_fontSize->setObjectName("AnnotFontSizeSpin");
  m_fontSize->setRange(4, 400);
  m_fontSize->setToolTip("Text size in pixels");
  m_fontActions.push_back(bar->addWidget(m_fontSize));
  auto toggle = [&](const char* name, const QString& text, const QString& tip) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setCheckable(true);
    m_fontActions.push_back(bar->addWidget(b));
    return b;
  };
  m_bold = toggle("AnnotBoldButton", "B", "Bold");
  m_italic = toggle("AnnotItalicButton", "I", "Italic");
  m_textBox = toggle("AnnotTextBoxButton", "Box", "Text on a box of the fill colour");

  // Connected only after the items and ranges are set. Filling the combo moves its index from -1
  // to 0, and setRange(1, 50) moves the width from 0 to 1; with the handlers in place, both would
  // reach Apply and overwrite the settings just read.
  connect(m_fill, &QComboBox::currentIndexChanged, this,
          [this](int i) { Apply([i](TAnnotStyle& s) { s.Fill = static_cast<TFillMode>(i); }); });
  connect(m_width, &QSpinBox::valueChanged, this,
          [this](int v) { Apply([v](TAnnotStyle& s) { s.Width = v; }); });
  connect(m_strength, &QSpinBox::valueChanged, this, [this](int v) {
    // Apply has the same test, but the tool's default is written before Apply is called, so this
    // handler needs its own.
    if (m_syncing) return;
    TAnnotToolSettings& t = AnnotToolSettings();
    if (t.Tool == TAnnotTool::Pixelate) t.PixelateBlock = v;
    if (t.Tool == TAnnotTool::Blur) t.BlurRadius = v;
    if (t.Tool == TAnnotTool::Spotlight) t.SpotlightDim = v;
    // Apply ends with Save, which is also what stores the default set above.
    Apply([v](TAnnotStyle& s) { s.Strength = v; });
  });
  connect(m_font, &QFontComboBox::currentFontChanged, this,
          [this](const QFont& f) { Apply([f](TAnnotStyle& s) { s.FontFamily = f.family(); }); });
  connect(m_fontSize, &QSpinBox::valueChanged, this,
          [this](int v) { Apply([v](TAnnotStyle& s) { s.FontSize = v; }); });
  connect(m_bold, &QToolButton::toggled, this,
          [this](bool on) { Apply([on](TAnnotStyle& s) { s.Bold = on; }); });
  connect(m_italic, &QToolButton::toggled, this,
          [this](bool on) { Apply([on](TAnnotStyle& s) { s.Italic = on; }); });
  connect(m_textBox, &QToolButton::toggled, this,
          [this](bool on) { Apply([on](TAnnotStyle& s) { s.TextBox = on; }); });
  Sync();
}

void TAnnotateBar::Sync() {
  // Without an Annotate tool bar Build never ran and there are no controls, yet ChooseTool and the
  // tab change still call this.
  if (!m_color) return;
  m_syncing = true;
  TImageView* view = m_ctx.ActiveView();
  const TAnnotToolSettings& t = AnnotToolSettings();
  TAnnotStyle style = t.Style;
  bool textSelected = false;
  TAnnotKind selectedKind = ToolKind(t.Tool);
  bool haveSelection = false;
  if (view) {
    TAnnotationEditor& e = view->Annotator();
    for (int id : e.Selected())
      if (const TAnnotation* a = e.Layer().Find(id)) {
        // The first selected object found decides the style and kind shown; the others count only
        // towards textSelected. With an arrow first and a text second, the bar shows the arrow's
        // colour together with the font controls.
        if (!haveSelection) style = a->Style, selectedKind = a->Kind;
        haveSelection = true;
        textSelected = textSelected || a->Kind == TAnnotKind::Text;
      }
  }
  // With the black box tool and nothing selected, the button shows RedactColor, the value
  // ChooseColor would then edit. A selected box shows the colour in its own style.
  SetIcon(m_color, selectedKind == TAnnotKind::RedactBox && !haveSelection ? t.RedactColor : style.Color,
          false);
  SetIcon(m_fillColor, style.FillColor, true);
  m_fill->setCurrentIndex(static_cast<int>(style.Fill));
  // The box holds whole pixels, so a width of 2.5 shows as 2; m_syncing keeps that rounding from
  // being applied to the object.
  m_width->setValue(static_cast<int>(style.Width));
  m_font->setCurrentFont(QFont(style.FontFamily));
  m_fontSize->setValue(style.FontSize);
  m_bold->setChecked(style.Bold);
  m_italic->setChecked(style.Italic);
  m_textBox->setChecked(style.TextBox);
  const bool fonts = t.Tool == TAnnotTool::Text || textSelected;
  for (QAction* a : m_fontActions) a->setVisible(fonts);
  // One strength control: the block size, blur radius or dimming of the
  // tool (or of the selected object).
  int strength = -1;
  if (selectedKind == TAnnotKind::Pixelate) {
    m_strengthLabel->setText(" Block: ");
    // The range goes first in each branch, since setValue clamps to whatever range the kind shown
    // before has left behind.
    m_strength->setRange(kMinPixelateBlock, kMaxPixelateBlock);
    strength = haveSelection ? style.Strength : t.PixelateBlock;
  } else if (selectedKind == TAnnotKind::Blur) {
    m_strengthLabel->setText(" Radius: ");
    m_strength->setRange(kMinBlurRadius, kMaxBlurRadius);
    strength = haveSelection ? style.Strength : t.BlurRadius;
  } else if (selectedKind == TAnnotKind::Spotlight) {
    m_strengthLabel->setText(" Dim %: ");
    m_strength->setRange(0, 100);
    strength = haveSelection ? style.Strength : t.SpotlightDim;
  }
  // Still -1 when the kind has no strength, which hides the control. The test is >= 0 because a
  // dimming of 0 is a real value.
  if (strength >= 0) m_strength->setValue(strength);
  for (QAction* a : m_strengthActions) a->setVisible(strength >= 0);
  m_syncing = false;
  // A changed selection or history also changes what HasSelected, CanUndo and the other rules
  // answer.
  m_ctx.RefreshCommands();
}

void TAnnotateBar::Apply(const std::function<void(TAnnotStyle&)>& change) {
  if (m_syncing) return;
  TImageView* view = m_ctx.ActiveView();
  // One or the other: with objects selected, the change is passed to Restyle and the shared style
  // is not touched here, so recolouring one arrow does not set the colour for the next.
  if (view && !view->Annotator().Selected().empty()) {
    view->Annotator().Restyle(change);
    view->Tag = 1;
  } else {
    change(AnnotToolSettings().Style);
  }
  Save();
}

void TAnnotateBar::ChooseColor(bool fill) {
  TImageView* view = m_ctx.ActiveView();
  TAnnotToolSettings& t = AnnotToolSettings();
  const bool selection = view && !view->Annotator().Selected().empty();
  const TAnnotStyle style = view ? view->Annotator().CurrentStyle() : t.Style;
  // Only the line colour of the black box tool, with nothing selected, goes to RedactColor. With
  // the same tool, the fill button edits FillColor, and with an object selected both buttons edit
  // that object's style.
  const bool redact = !selection && t.Tool == TAnnotTool::RedactBox && !fill;
  QColor now = fill ? style.FillColor : (redact ? t.RedactColor : style.Color);
  TColor c = static_cast<TColor>(ToTColor(now));
  // The dialog starts from c and writes the choice back into it; on cancel nothing is changed or
  // saved.
  if (!m_ctx.Dialogs().ChooseColor(c)) return;
  const QColor chosen = FromTColor(static_cast<int>(c));
  // RedactColor is not part of TAnnotStyle, so Apply cannot reach it and it needs its own Save.
  if (redact) {
    t.RedactColor = chosen;
    Save();
  } else {
    Apply([fill, chosen](TAnnotStyle& s) { (fill ? s.FillColor : s.Color) = chosen; });
  }
  // Repaints the button's colour bar; in the redaction case no editor has changed, so no signal
  // would do it.
  Sync();
}

// The keys must match those in ReadSettings, where a missing or misspelt one quietly falls back to
// its default. Style.Strength has no key; the three per-tool strengths are stored instead.
void TAnnotateBar::Save() {
  TSettingsStore& s = m_ctx.Settings();
  const TAnnotToolSettings& t = AnnotToolSettings();
  s.WriteInt("annotcolor", ToTColor(t.Style.Color));
  s.WriteInt("annotfillcolor", ToTColor(t.Style.FillColor));
  s.WriteInt("annotwidth", static_cast<int>(t.Style.Width));
  s.WriteInt("annotfill", static_cast<int>(t.Style.Fill));
  s.WriteString("annotfont", t.Style.FontFamily.toStdString());
  s.WriteInt("annotfontsize", t.Style.FontSize);
  s.WriteBool("annotbold", t.Style.Bold);
  s.WriteBool("annotitalic", t.Style.Italic);
  s.WriteBool("annottextbox", t.Style.TextBox);
  s.WriteInt("annotpixelblock", t.PixelateBlock);
  s.WriteInt("annotblurradius", t.BlurRadius);
  s.WriteInt("annotspotdim", t.SpotlightDim);
  s.WriteInt("annotredactcolor", ToTColor(t.RedactColor));
}

}  // namespace

// The family class is local to this unit, so this is how the rest of the program gets one. The new
// object has declared nothing yet: Declare and then Built must follow.
std::unique_ptr<TCommandFamily> MakeAnnotateCommands(TCommandContext& context) {
  return std::make_unique<TAnnotateCommands>(context);
}

}  // namespace snapvane
