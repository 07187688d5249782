/*
 * Reads the document group's record and a company's orders, each with one GET whose reply is
 * returned through SendIndented. Only the company and order ids are supplied here; filling in
 * documentGroupId is left to IndexingCall.
 */
#include "tvapi/group.h"

namespace tvapi {

Outcome GetDocumentGroupInfo(const Session& session) {
  return SendIndented(session, IndexingCall(session, "GET", "/document-groups/{documentGroupId}"));
}

Outcome GetOrders(const Session& session, std::string_view company_id) {
  return SendIndented(session, IndexingCall(session, "GET", "/document-groups/{documentGroupId}/companies/{companyId}/orders",
                                            {{"companyId", std::string(company_id)}}));
}

Outcome OrderInfo(const Session& session, std::string_view company_id, std::string_view order_id) {
  return SendIndented(session,
                      IndexingCall(session, "GET", "/document-groups/{documentGroupId}/companies/{companyId}/orders/{orderId}",
                                   {{"companyId", std::string(company_id)}, {"orderId", std::string(order_id)}}));
}

}  // namespace tvapi
