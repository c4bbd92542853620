#include "forms/pad/maskedit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProxyStyle>

#include <limits>

namespace {

// The masking character is "*", whatever the style's own choice. A proxy style costs far less at
// start-up than a style sheet, which would bring in the whole style sheet machinery.
class MaskStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* maskStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new MaskStyle;
        style->setParent(qApp);
    }
    return style;
}

// Qt's line edit reports every text change to assistive technologies with the text itself, also
// in password mode, so any client of the accessibility bus could read the digits as they come.
// While the field is masked, its change events carry mask characters instead.
QAccessible::UpdateHandler g_nextHandler = nullptr;

void forward(QAccessibleEvent* event)
{
    if (g_nextHandler) {
        g_nextHandler(event);
        return;
    }
    // The platform's own delivery runs when no handler is installed.
    QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

QString masked(const QString& text)
{
    return QString(text.size(), QLatin1Char('*'));
}

void maskingUpdateHandler(QAccessibleEvent* event)
{
    auto* edit = qobject_cast<MaskEdit*>(event->object());
    if (!edit || !edit->isMasked()) {
        forward(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent safe(edit, e->changePosition(), masked(e->textInserted()));
        forward(&safe);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent safe(edit, e->changePosition(), masked(e->textRemoved()));
        forward(&safe);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent safe(edit, e->changePosition(), masked(e->textRemoved()), masked(e->textInserted()));
        forward(&safe);
        return;
    }
    case QAccessible::ValueChanged: {
        QAccessibleValueChangeEvent safe(edit, masked(edit->text()));
        forward(&safe);
        return;
    }
    default:
        forward(event);
        return;
    }
}

void installMaskingHandler()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_nextHandler = QAccessible::installUpdateHandler(maskingUpdateHandler);
}

} // namespace

MaskEdit::MaskEdit(QWidget* parent)
    : QLineEdit(parent)
{
    installMaskingHandler();
    setStyle(maskStyle());
    setMasked(true);
    // No limit: a line edit stops at 32,767 characters unless told otherwise.
    setMaxLength(std::numeric_limits<int>::max());
    // A drag hands the text to whatever window it is dropped on, unmarked.
    setDragEnabled(false);
}

void MaskEdit::setMasked(bool masked)
{
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

bool MaskEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        event->ignore();
        return true;
    }
    return QLineEdit::event(event);
}

void MaskEdit::keyPressEvent(QKeyEvent* event)
{
    // Qt's line edit would copy to the clipboard itself, unmarked and never taken back.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cutSelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine)) {
        if (!isReadOnly()) {
            if (event->matches(QKeySequence::DeleteEndOfLine))
                end(true);
            else
                selectAll();
            cutSelection();
        }
        event->accept();
        return;
    }
    // Qt offers the selection as the primary selection after every key that it handles: the keys
    // that select are done here, without it.
    const bool forward = layoutDirection() == Qt::LeftToRight;
    if (event->matches(QKeySequence::SelectNextChar))
        forward ? cursorForward(true) : cursorBackward(true);
    else if (event->matches(QKeySequence::SelectPreviousChar))
        forward ? cursorBackward(true) : cursorForward(true);
    else if (event->matches(QKeySequence::SelectNextWord))
        forward ? cursorWordForward(true) : cursorWordBackward(true);
    else if (event->matches(QKeySequence::SelectPreviousWord))
        forward ? cursorWordBackward(true) : cursorWordForward(true);
    else if (event->matches(QKeySequence::SelectStartOfLine) || event->matches(QKeySequence::SelectStartOfBlock)
             || event->matches(QKeySequence::SelectStartOfDocument))
        home(true);
    else if (event->matches(QKeySequence::SelectEndOfLine) || event->matches(QKeySequence::SelectEndOfBlock)
             || event->matches(QKeySequence::SelectEndOfDocument))
        end(true);
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else {
        QLineEdit::keyPressEvent(event);
        // Any other key that leaves a selection (undo, redo) went there all the same.
        withdrawPrimary();
        return;
    }
    event->accept();
}

void MaskEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    // Qt offers the selection as the primary selection when the left button comes up; as a
    // release of no button the event does the rest of its work and not that.
    QMouseEvent plain(event->type(), event->position(), event->scenePosition(), event->globalPosition(), Qt::NoButton,
                      event->buttons(), event->modifiers(), event->pointingDevice());
    QLineEdit::mouseReleaseEvent(&plain);
    event->setAccepted(plain.isAccepted());
}

void MaskEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // Qt's own menu, with its captions, but its copy and cut are ours.
    QMenu menu(this);
    const bool editable = !isReadOnly();
    const bool selected = hasSelectedText();
    const auto add = [&](const QString& caption, bool enabled, auto slot) {
        QAction* action = menu.addAction(caption);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    if (editable) {
        add(QLineEdit::tr("&Undo"), isUndoAvailable(), &QLineEdit::undo);
        add(QLineEdit::tr("&Redo"), isRedoAvailable(), &QLineEdit::redo);
        menu.addSeparator();
        add(QLineEdit::tr("Cu&t"), selected, &MaskEdit::cutSelection);
    }
    add(QLineEdit::tr("&Copy"), selected, &MaskEdit::copySelection);
    if (editable) {
        add(QLineEdit::tr("&Paste"), !QGuiApplication::clipboard()->text().isEmpty(), &QLineEdit::paste);
        add(QLineEdit::tr("Delete"), selected, &QLineEdit::del);
    }
    menu.addSeparator();
    add(QLineEdit::tr("Select All"), !text().isEmpty() && selectedText() != text(), &QLineEdit::selectAll);
    menu.exec(event->globalPos());
    event->accept();
}

void MaskEdit::copySelection()
{
    if (hasSelectedText())
        emit copyRequested(selectedText());
}

void MaskEdit::cutSelection()
{
    if (isReadOnly() || !hasSelectedText())
        return;
    emit copyRequested(selectedText());
    del();
}

void MaskEdit::withdrawPrimary()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!hasSelectedText() || !clipboard->supportsSelection() || !clipboard->ownsSelection())
        return;
    // Withdrawn before the event loop runs again: no request for it is answered meanwhile.
    const QMimeData* data = clipboard->mimeData(QClipboard::Selection);
    if (data && data->text() == selectedText())
        clipboard->clear(QClipboard::Selection);
}
