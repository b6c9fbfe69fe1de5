#pragma once
// The host commands as the callbacks the core's writers take. Call them off
// the interface thread: they write files and may wait for a viewer.
#include "core/reports/csv_export.h"
#include "core/reports/pdf_report.h"
#include "core/reports/printable.h"
#include "core/store/backup.h"

namespace jardinor::host {

store::SaveBackupFn backup_saver();
reports::SavePdfFn pdf_saver();
reports::SaveCsvFn csv_saver();
reports::OpenDocumentFn document_opener();

}  // namespace jardinor::host
