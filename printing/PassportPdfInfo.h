#pragma once

#include "document/PassportFields.h"
#include "printing/PdfMetadata.h"

namespace km5 {

// The document information of a passport's page: "ПАСПОРТ КМ-5 № <number>",
// the owner, the laboratory, the block number, the program, now.
PdfDocumentInfo passportDocumentInfo(const PassportFields &fields);

} // namespace km5
