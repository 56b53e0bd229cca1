/*
 * Holds the installer window's fixed geometry and control properties as one constant table, and
 * hands it out whole or one row at a time. Both accessors return references into the same static
 * data, so nothing is built at run time and the references stay valid for the whole program.
 */
#include "platform/window_layout.h"

#include "common/gbk_texts.h"

namespace zipsetup {
namespace {

using namespace texts;

// Creation order; the five panel controls are re-parented into the panel.
constexpr ControlLayout kControls[kControlCount] = {
    {ControlId::Hyperlink, kNameHyperlink, ControlKind::Hyperlink,
     Container::Window, 104, 320, 40, 16, false, false, "", 0, false, false},
    {ControlId::ZipComponent, kNameZipComponent, ControlKind::Component, Container::Window, 0, 0,
     0, 0, false, false, "", 0, false, false},
    {ControlId::ProgressBar, kNameProgressBar, ControlKind::ProgressBar,
     Container::Panel, 5, 61, 384, 16, true, false, "", 0, false, false},
    {ControlId::LabelProgress, kNameLabelProgress, ControlKind::Label, Container::Panel, 5, 42,
     80, 16, true, false, kLabelProgress, 0, false, true},
    {ControlId::BrowseButton, kNameBrowseButton, ControlKind::PushButton,
     Container::Panel, 320, 18, 72, 24, true, true, kCaptionBrowse, 0, true, true},
    {ControlId::PathBox, kNamePathBox, ControlKind::SingleLineEdit,
     Container::Panel, 5, 20, 312, 20, true, true, "", 0, false, true},
    {ControlId::LabelTargetFolder, kNameLabelTargetFolder, ControlKind::Label, Container::Panel, 5,
     2, 80, 16, true, false, kLabelTargetFolder, 0, false, true},
    {ControlId::DirectoryPanel, kNameDirectoryPanel,
     ControlKind::Panel, Container::Window, 115, 80, 400, 84, false, false, "", 0, false, false},
    {ControlId::CoverCanvas, kNameCoverCanvas, ControlKind::Canvas,
     Container::Window, 8, 8, 94, 300, true, false, "", 0, true, false},
    {ControlId::RejectButton, kNameRejectButton, ControlKind::PushButton,
     Container::Window, 431, 319, 72, 24, true, true, kCaptionReject, 0, true, true},
    {ControlId::AcceptButton, kNameAcceptButton, ControlKind::PushButton,
     Container::Window, 327, 319, 72, 24, true, true, kCaptionAccept, 1, true, true},
    {ControlId::ContentBox, kNameContentBox,
     ControlKind::MultiLineEdit, Container::Window, 107, 8, 400, 300, true, true, "", 100, false,
     false},
};

// Points at the table instead of copying it. The outer size is 520 by 380, and readers walk
// exactly kControlCount rows from the pointer.
constexpr WindowLayout kLayout = {520, 380, kControls};

}  // namespace

const WindowLayout& InstallerWindowLayout() { return kLayout; }

// Uses the id directly as the row index, so the table must keep the order of ControlId:
// AcceptButton is 10 and finds the eleventh row. Moving one without the other returns the wrong
// control. ControlId::Window is 12, one past the last row, and must not be passed.
const ControlLayout& LayoutOf(ControlId id) { return kControls[static_cast<int>(id)]; }

}  // namespace zipsetup
