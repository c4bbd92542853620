#pragma once

namespace forms {

/**
 * How assistive technology sees our own controls: a ClickLabel as a button or a link with a press
 * action, or as plain text, by its press role; a top-level plain widget as a window. Installs once;
 * later calls do nothing. Runs before the first of these widgets is built, because the toolkit keeps
 * the first view it made of a widget.
 */
void installAccessibleInterfaces();

} // namespace forms
