// The main window's commands and menus: every action with its caption,
// hint ("short|long") and shortcut, the main menu, the image context menu
// and the tray menu.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "app/formmain.h"

namespace snapvane {

// Makes the window's commands in one pass, then arranges them in the menu bar, the image context
// menu and the tray menu. The object names tie the parts together: the menus fetch an action
// through Action() by the name it got from NewAction, and BindCommand attaches handlers under the
// same names in other files. BuildActions therefore has to run before BuildMenus, and a renamed
// action must be renamed at each of these uses. Several actions sit in more than one menu as the
// same object, so their enabled and checked state is shared there.
void TFormMain::BuildActions() {
  // An empty sequence means no shortcut; it is passed explicitly so that the icon name and flags
  // after it keep their positions.
  const QKeySequence none;
  // File
  NewAction("FileNew1", "&New", "New|Create a new file", QKeySequence("Ctrl+N"), "new");
  NewAction("FileOpen1", "&Open", "Open|Open a file", QKeySequence("Ctrl+O"), "open");
  NewAction("FileClose1", "&Close", "Close|Close current file", none, "close");
  NewAction("FileCloseAll1", "File Close All", "Close All|Close all open files", none, "closeall");
  NewAction("FileSave1", "&Save", "Save|Save current file", QKeySequence("Ctrl+S"), "save");
  NewAction("FileSaveAs1", "Save &As...", "Save As|Save current file with different name", none, "save");
  NewAction("FileProperties1", "&Properties...", "Image properties", none, "properties");
  NewAction("PrintSetup1", "Print &Setup", "Print Setup|Setup printer", none, "printsetup");
  NewAction("Print1", "&Print", "Print|Print image", none, "print");
  NewAction("FileExit1", "E&xit", "Exit|Exit application", none, "exit");
  // Edit
  NewAction("EditCut1", "Cut", "Cut|Cut selection to clipboard", none, "cut");
  NewAction("EditCopy1", "&Copy", "Copy|Copies the selection and puts it on the Clipboard",
            QKeySequence("Ctrl+C"), "copy");
  NewAction("EditPaste1", "&Paste clipboard to active image", "Paste|Inserts Clipboard contents",
            QKeySequence("Ctrl+V"), "paste");
  NewAction("EditPasteSelection1", "Paste to &selection", "Paste clipboard to selected area", none,
            "pastesel");
  // Shares Ctrl+V with the Edit menu's paste, which takes the key: this
  // action is on no menu or button, so its shortcut never fires.
  NewAction("EditPasteNew1", "Paste clipboard into new image", "", QKeySequence("Ctrl+V"), "pastenew");
  NewAction("EditCrop1", "Crop", "Crop|Crop the image to the selected area", none, "crop");
  NewAction("EditUndo1", "Undo", "Undo|Undo last change", none, "undo");
  // Capture
  NewAction("CaptureDesktop1", "Desktop", "Capture Desktop|Capture Image of the Desktop",
            QKeySequence(Qt::Key_F5), "desktop");
  // F5 to F8 follow the order of the capture lines in the menu: desktop, active window, area,
  // object.
  NewAction("CaptureActive1", "Active &Window", "Capture Active Window|Capture Image of Active Window",
            QKeySequence(Qt::Key_F6), "window");
  NewAction("CaptureArea1", "&Area", "Capture Selection|Capture Image of Selected Area",
            QKeySequence(Qt::Key_F7), "area");
  NewAction("CaptureObject1", "Window &Object", "Capture Object|Capture Selected Object",
            QKeySequence(Qt::Key_F8), "object");
  // The braces leave the icon name empty. The two flags after them make the action checkable and
  // give its first state: this option starts off, while Enable Hot Keys and Minimize start on.
  NewAction("Automatic1", "Copy To Clipboard", "Automatic|Automatically send Image to Clipboard on Capture",
            none, {}, true, false);
  NewAction("EnableHot1", "Enable Hot Keys", "", none, {}, true, true);
  // The settings dialog also sets this check mark: its OnIncludeMouse callback looks the action up
  // by this name.
  NewAction("IncludeMouse1", "Include Mouse", "", none, {}, true, false);
  NewAction("Minimize1", "Minimize", "Minimize Main Window|Minimize Main Window Before Capture", none, {},
            true, true);
  // The same handlers as the two menu items, not linked to any control.
  NewAction("OptionsAutomatic1", "Automatic", "");
  NewAction("OptionsMinimize1", " Minimize", "");
  // Image
  NewAction("ImageVertFlip1", "&Vertical", "Flip image vertically", none, "vflip");
  NewAction("ImageHorzFlip1", "&Horzontal", "Flip image horzontally", none, "hflip");
  NewAction("ImageResize1", "Resize &Canvas...", "Resize Canvas", none, "resizecanvas");
  NewAction("ImageResample1", "Resize &Image", "Resize Image", none, "resizeimage");
  NewAction("ImageRotate1", "&Rotate...", "Rotate Image", none, "rotate");
  NewAction("ImageRotateLeft1", "&Left", "Rotate Image Left", none, "rotleft");
  NewAction("ImageRotateRight1", "&Right", "Rotate Image Right", none, "rotright");
  NewAction("ImageEffects1", "&Effects...", "Image Effects", none, "effects");
  // Colors
  NewAction("ImageBrightness1", "&Brightness", "Set image brightness", none, "brightness");
  NewAction("ImageGrayScale1", "&GrayScale", "Convert to grayscale", none, "gray");
  NewAction("Image16Color1", "16 Color", "Convert to 16 color", none, "colors");
  NewAction("Image256Color1", "256 Color", "Convert to 256 color", none, "colors");
  NewAction("ImageTrueColor1", "&True Color", "Convert to True Color", none, "colors");
  NewAction("ImageCalcColors1", "Calculate &Number of Image Colors", "Calculate Number of Image Colors");
  // In a caption a single "&" marks the next letter as the access key and "&&" shows one
  // ampersand, so this reads "Black & White" with B as its key. The hint is not a caption and
  // needs no doubling.
  NewAction("ImageBW1", "&Black && White", "convert to black & white");
  // Selection modes (radio items)
  auto* modes = new QActionGroup(this);
  // Checking one mode unchecks the one before it, so the handlers need not clear the others.
  modes->setExclusive(true);
  // The only mode created checked, so the group starts with exactly one choice.
  modes->addAction(NewAction("SelectRect1", "&Rectangle", "Select Rectangle", none, "selrect", true, true));
  modes->addAction(NewAction("SelectCircle1", "&Circle", "Select circle", none, "selcircle", true));
  modes->addAction(NewAction("SelectPolygon1", "&Polygon", "Select polygon", none, "selpolygon", true));
  modes->addAction(NewAction("SelectMove1", "&Move", "Move Selection", none, "selmove", true));
  modes->addAction(NewAction("SelectZoom1", "&Zoom", "Zoom to selection", none, "zoom", true));
  // In an exclusive group a click on the checked item does not uncheck it, so having no selection
  // mode has to be an item of its own.
  modes->addAction(NewAction("SelectNone1", "Select None", "Select none", none, "selnone", true));
  // View and options
  NewAction("ViewFullScreen1", "&Full Screen", "View Full Screen", none, "fullscreen");
  NewAction("ActualPixel1", "Actual Pixel", "", none, "actual");
  NewAction("RunAsTrayIcon1", "Run As Tray Icon", "", none, "tray");
  NewAction("OptionsBackground1", "Background Color", "", none, "background");
  NewAction("Toolbar1", "Toolbar", "", none, {}, true, true);
  NewAction("Statusbar2", "Statusbar", "", none, {}, true, true);
  NewAction("Settings1", "Settings...", "", none, "settings");
  // Help
  NewAction("HelpContents1", "Help Contents", "Help Contents|Display Component Help Contents", none, "help");
  NewAction("VisitHomepage1", "Visit Homepage ->", "", none, "homepage");
  NewAction("Support1", "Support", "", none, "support");
  NewAction("HelpAbout1", "&About...", "", none, "about");
  // Tray menu commands of their own
  NewAction("pop_Showwindow", "Show Window", "");

  // Ctrl+N belongs to an action that is on no menu: the window carries it.
  addAction(Action("FileNew1"));
}

// Builds the menus from top to bottom in display order, because each call appends at the end of
// its menu. Three local helpers do the work: "menu" adds a title to the bar, "sub" nests a menu in
// another, and "add" appends a run of actions. It is meant to run once; a second call would append
// every title to the bar again.
void TFormMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto menu = [this, bar](const QString& name, const QString& caption, const QString& hint = {}) {
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(name);
    // The title's own action gets a separate name, so "File1" is the menu and "File1Item" its
    // entry on the bar.
    m->menuAction()->setObjectName(name + "Item");
    // Shown in the status bar while the pointer is on the title; menus created without a hint get
    // an empty text.
    m->menuAction()->setStatusTip(hint);
    // Qt menus do not show the tooltips of their actions unless this is switched on.
    m->setToolTipsVisible(true);
    m_menus.insert(name, m);
    return m;
  };
  // The submenu lands at the current end of its parent, so the place of the call among the "add"
  // calls decides where it appears.
  auto sub = [this](QMenu* parent, const QString& name, const QString& caption) {
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(name);
    m->setToolTipsVisible(true);
    m_menus.insert(name, m);
    return m;
  };
  auto add = [this](QMenu* m, std::initializer_list<const char*> names) {
    for (const char* n : names) {
      // Only the first character is tested, so an action name must not begin with "-". For example
      // {"EditCut1", "-", "EditCrop1"} gives an action, a separator and an action.
      if (n[0] == '-')
        m->addSeparator();
      else
        m->addAction(Action(n));
    }
  };

  QMenu* file = menu("File1", "&File", "File related commands");
  add(file, {"FileOpen1", "FileClose1", "FileCloseAll1", "FileSave1", "FileSaveAs1", "FileProperties1", "-",
             "PrintSetup1", "Print1", "-", "FileExit1"});

  QMenu* edit = menu("Edit1", "&Edit", "Edit commands");
  add(edit, {"EditCut1", "EditCopy1"});
  // Created between two "add" calls on the Edit menu, which puts Paste below Copy and above the
  // separator before Crop.
  QMenu* paste = sub(edit, "Paste1", "&Paste");
  add(paste, {"EditPaste1", "EditPasteSelection1"});
  add(edit, {"-", "EditCrop1", "-", "EditUndo1"});

  QMenu* capture = menu("Capture1", "&Capture");
  add(capture, {"CaptureDesktop1", "CaptureActive1", "CaptureArea1", "CaptureObject1", "-", "Automatic1",
                "EnableHot1", "IncludeMouse1", "Minimize1"});

  QMenu* image = menu("Image1", "&Image");
  QMenu* flip = sub(image, "Flip1", "Flip");
  add(flip, {"ImageVertFlip1", "ImageHorzFlip1"});
  QMenu* resize = sub(image, "Resize1", "Resize");
  // MenuItem is used where a line needs its own name and caption: the action's "Resize &Canvas..."
  // would repeat the submenu's title, so the line says "&Canvas..." instead.
  MenuItem(resize, "Canvas1", "&Canvas...", Action("ImageResize1"));
  MenuItem(resize, "Image2", "&Image", Action("ImageResample1"));
  QMenu* rotate = sub(image, "Rotate1", "Rotate...");
  add(rotate, {"ImageRotate1", "ImageRotateLeft1", "ImageRotateRight1"});
  add(image, {"ImageEffects1"});

  QMenu* colors = menu("Colors1", "C&olors");
  QMenu* adjust = sub(colors, "Adjust1", "Adjust");
  add(adjust, {"ImageBrightness1"});
  // Brightness and Contrast are two lines for one command; both are tied to ImageBrightness1.
  MenuItem(adjust, "Contrast1", "&Contrast", Action("ImageBrightness1"));
  colors->addSeparator();
  QMenu* color = sub(colors, "Color1", "Color");
  add(color, {"ImageGrayScale1", "Image16Color1", "Image256Color1", "ImageTrueColor1"});
  add(colors, {"ImageCalcColors1"});

  QMenu* select = menu("Select1", "&Selection");
  // The separators only divide the list visually. All six entries stay in the one exclusive group
  // made in BuildActions.
  add(select, {"SelectRect1", "SelectCircle1", "SelectPolygon1", "-", "SelectMove1", "SelectZoom1", "-",
               "SelectNone1"});

  QMenu* view = menu("View1", "&View");
  add(view, {"ViewFullScreen1", "ActualPixel1"});

  QMenu* options = menu("Options1", "&Options");
  add(options, {"RunAsTrayIcon1", "OptionsBackground1", "-", "Toolbar1", "Statusbar2", "-", "Settings1"});

  QMenu* help = menu("Help1", "&Help", "Help topics");
  add(help, {"HelpContents1", "-", "VisitHomepage1", "Support1", "-", "HelpAbout1"});

  // Image context menu, shown by a right click on an image.
  m_popup = new QMenu(this);
  m_popup->setObjectName("PopupMenu1");
  // These are the same action objects as on the menu bar, so disabling or renaming one there shows
  // here with no extra code.
  add(m_popup, {"EditCut1", "EditCopy1", "EditPaste1", "EditPasteSelection1", "EditUndo1", "-", "FileOpen1",
                "FileSave1", "FileSaveAs1", "-", "FileProperties1", "ImageEffects1", "ImageRotate1"});
  // Made directly and not through "sub", so this submenu is not entered in m_menus; the Color
  // submenu of the menu bar is, under "Color1".
  QMenu* popColor = m_popup->addMenu("Color");
  popColor->setObjectName("PopupColor1");
  add(popColor, {"ImageGrayScale1", "Image16Color1", "Image256Color1", "ImageTrueColor1"});
  MenuItem(m_popup, "PopupBrightness1", "&Brightness...", Action("ImageBrightness1"));
  add(m_popup, {"-", "FileClose1", "FileCloseAll1", "-", "FileExit1"});

  // Tray menu: its capture lines carry their own shortcut texts, which the
  // hot-key switch removes and restores.
  m_trayMenu = new QMenu(this);
  m_trayMenu->setObjectName("PopupMenu_Tray");
  add(m_trayMenu, {"pop_Showwindow", "-"});
  // From here the lines have their own "pop_" names and plain captions without access keys, while
  // the commands stay those of the main menu.
  MenuItem(m_trayMenu, "pop_desktop", "Desktop", Action("CaptureDesktop1"));
  MenuItem(m_trayMenu, "pop_activewindow", "Active Window", Action("CaptureActive1"));
  MenuItem(m_trayMenu, "pop_area", "Area", Action("CaptureArea1"));
  MenuItem(m_trayMenu, "pop_windowobject", "Window Object", Action("CaptureObject1"));
  m_trayMenu->addSeparator();
  MenuItem(m_trayMenu, "pop_enablehotkeys", "Enable Hot Keys", Action("EnableHot1"));
  MenuItem(m_trayMenu, "pop_includemouse", "Include Mouse", Action("IncludeMouse1"));
  m_trayMenu->addSeparator();
  MenuItem(m_trayMenu, "pop_exit", "Exit", Action("FileExit1"));
}

}  // namespace snapvane
