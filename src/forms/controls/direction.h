#pragma once

#include <Qt>

class QWidget;

namespace forms {

/** The direction of the language that the settings name: right to left for Arabic, Hebrew and the like. */
Qt::LayoutDirection languageDirection();

/**
 * Gives a form's window the direction of the language that the settings name; the controls made
 * after it inherit it (menus and other pop-ups are windows of their own and need it set). Call it
 * before the controls are placed.
 */
void setFormDirection(QWidget* window);

} // namespace forms
