// QuilPagingModel: the page arithmetic under the explorer's file table. It
// holds three integers (entries per page, entries of the whole listing,
// the 1-based page shown) and derives the page count and the first entry
// of the page shown. The explorer body owns it (page size 1000) and reads
// offset() and pageSize() for every page request; QuilPagingBar shows and
// moves it.
//
// The setters store what they are given, without checks; the derived
// values stay sound for any of it: no page size or a total below 1 gives
// 0 pages, a page below 1 gives offset 0.
//
// GUI thread only, like the bar that uses it.
#pragma once

#include <QObject>

class QuilPagingModel : public QObject {
  Q_OBJECT

 public:
  // A model with `page_size` entries per page, a total of 0 and page 1.
  explicit QuilPagingModel(int page_size, QObject* parent = nullptr);

  int pageSize() const { return page_size_; }
  void setPageSize(int page_size) { page_size_ = page_size; }
  int totalCount() const { return total_count_; }
  void setTotalCount(int total_count) { total_count_ = total_count; }
  int currentPage() const { return current_page_; }
  void setCurrentPage(int page) { current_page_ = page; }

  // The total divided by the page size, rounded up; 0 for a total below 1
  // or a page size below 1.
  int pageCount() const;
  // (current page - 1) x page size: the index of the page's first entry;
  // 0 for a page below 1.
  int offset() const;

 private:
  int page_size_;
  int total_count_ = 0;
  int current_page_ = 1;
};
