#pragma once

#include "platform/StepFailure.h"

#include <QString>

#include <exception>
#include <stdexcept>

// Location texts of the guarded procedures, as the error report names them.
namespace Location {
inline constexpr char PushButton1_Click[] = "in Vellumcast2021/08/31.Form1.PushButton1_Click ";
inline constexpr char PushButton2_Click[] = "in Vellumcast2021/08/31.Form1.PushButton2_Click ";
inline constexpr char PushButton3_Click[] = "in Vellumcast2021/08/31.Form1.PushButton3_Click ";
inline constexpr char PushButton4_Click[] = "in Vellumcast2021/08/31.Form1.PushButton4_Click ";
inline constexpr char PushButton5_Click[] = "in Vellumcast2021/08/31.Form1.PushButton5_Click ";
inline constexpr char PushButton6_Click[] = "in Vellumcast2021/08/31.Form1.PushButton6_Click ";
inline constexpr char Form_Load[] = "in Vellumcast2021/08/31.Form1.Form_Load ";
inline constexpr char GetSubDirectories2016[] = "in OrmundTitle2021/08/31.AddFolder.GetSubDirectories2016 ";
} // namespace Location

inline constexpr char ErrorReportTitle[] = "Application Error";

// The address the report asks the user to write to (a build setting).
QString supportAddress();

// The report text: description, CR LF, location, "at line ", step, CR CR, the plea for a screenshot.
QString errorReportText(const QString& description, const QString& location, int line);

// The description the report gives for a caught failure (a StepFailure's own text).
QString describeFailure(std::exception_ptr failure);
