// Small PDFs made to measure: pages of given sizes, each with an
// optional line of Latin text in Helvetica.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace queue_testing {

// A PDF of the given objects (object i + 1 is objects[i]; object 1 is the
// catalogue), with its cross-reference table.
inline std::string pdf_of_objects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t o : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A PDF with one page of each size (width, height in points).
inline std::string make_pdf_of_sizes(const std::vector<std::pair<double, double>>& sizes, const std::string& text = {}) {
  const int pages = int(sizes.size());
  std::vector<std::string> objects;  // object i + 1
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < pages; ++i) {
    const auto [widthPt, heightPt] = sizes[size_t(i)];
    std::string stream = text.empty() ? std::string()
                                      : "BT /F1 14 Tf 72 " + std::to_string(int(heightPt) - 100) + " Td (" + text +
                                            " " + std::to_string(i + 1) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(widthPt) + " " +
                      std::to_string(heightPt) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
  }
  return pdf_of_objects(objects);
}

inline std::string make_pdf(int pages, double widthPt, double heightPt, const std::string& text = {}) {
  return make_pdf_of_sizes(std::vector<std::pair<double, double>>(size_t(pages), {widthPt, heightPt}), text);
}

}  // namespace queue_testing
