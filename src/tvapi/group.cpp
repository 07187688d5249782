#include "tvapi/group.h"

#include "tvapi/service.h"

namespace tvapi {

std::string GetDocumentGroupInfo(std::string_view token, std::string_view document_group_id) {
  return SendIndented(IndexingCall("GET", "/document-groups/{documentGroupId}", token, document_group_id));
}

std::string GetOrders(std::string_view token, std::string_view document_group_id, std::string_view company_id) {
  return SendIndented(IndexingCall("GET", "/document-groups/{documentGroupId}/companies/{companyId}/orders", token,
                                   document_group_id, {{"companyId", std::string(company_id)}}));
}

std::string OrderInfo(std::string_view token, std::string_view document_group_id, std::string_view company_id,
                      std::string_view order_id) {
  return SendIndented(IndexingCall("GET", "/document-groups/{documentGroupId}/companies/{companyId}/orders/{orderId}",
                                   token, document_group_id,
                                   {{"companyId", std::string(company_id)}, {"orderId", std::string(order_id)}}));
}

}  // namespace tvapi
