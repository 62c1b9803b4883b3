#pragma once

#include <QString>

// The product name: the main window's caption and the source of the application title.
inline constexpr char ProductName[] = "Vellumcast";

// Derives the application title from a product name: the name cut back to the text before
// its last blank, and cut again while longer than 40 characters. A name without a blank is
// the title as it stands.
void SetApplicationTitle(const QString& productName = QString::fromLatin1(ProductName));

// The title of every message box that names none of its own.
QString ApplicationTitle();
