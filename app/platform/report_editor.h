#pragma once
// The template editor of designer mode: the template's text, checked, previewed and saved.
#include <QString>
#include <filesystem>

#include "platform/report_render.h"

class QWidget;

namespace talmero::app {

// Modal editor of `file` (empty when missing; saving creates it), previewing over `data`.
void editReportTemplate(const std::filesystem::path& file, const ReportData& data,
                        const QString& title, QWidget* parent = nullptr);

}  // namespace talmero::app
