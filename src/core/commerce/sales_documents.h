#pragma once
// The invoice of a sale and the receipt of a payment: self-contained A4 HTML
// pages in French. Every value put into them is escaped.
#include <string>

#include "core/model/record.h"

namespace jardinor::commerce {

// `structure_name`: the structure's name ("ZEKORA Jardinor" when empty);
// `cycle_line`: for a standing sale whose cycle exists, the line the sales
// table shows under the product.
std::string invoice_html(const Record& sale, const std::string& structure_name, const std::string& cycle_line);

// `receipts`: the valid receipts, to compute the balance after this payment
// from the sale's receipts created up to this one.
std::string receipt_html(const Record& receipt, const Record& sale, const Collection& receipts,
                         const std::string& structure_name);

}  // namespace jardinor::commerce
