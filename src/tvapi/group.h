// The document group's own record and the configured company's orders on the indexing service.
#pragma once

#include <string>
#include <string_view>

namespace tvapi {

std::string GetDocumentGroupInfo(std::string_view token, std::string_view document_group_id);
std::string GetOrders(std::string_view token, std::string_view document_group_id, std::string_view company_id);
std::string OrderInfo(std::string_view token, std::string_view document_group_id, std::string_view company_id,
                      std::string_view order_id);

}  // namespace tvapi
