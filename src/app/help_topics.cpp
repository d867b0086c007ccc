/*
 * Finds the second-level headings of an HTML text by plain string search and filters the resulting
 * topics by title. HelpTopics takes each anchor from the start tag through Attribute and each
 * title through PlainText; MatchingTopics works on the finished list alone. Tags are looked up in
 * a lower-cased copy and cut from the original at the same offsets, so lower-casing must not
 * change the length.
 */
#include "app/help_topics.h"

#include "engine/text.h"

namespace orv {

namespace {

std::string PlainText(std::string_view html) {
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) text += c;
  }
  struct Entity {
    const char* name;
    const char* text;
  };
  // "&amp;" comes last so that "&amp;lt;" ends as the text "&lt;" and not as "<".
  for (const Entity& e : {Entity{"&lt;", "<"}, Entity{"&gt;", ">"}, Entity{"&quot;", "\""},
                          Entity{"&#39;", "'"}, Entity{"&amp;", "&"}}) {
    for (size_t at; (at = text.find(e.name)) != std::string::npos;)
      text.replace(at, std::string_view(e.name).size(), e.text);
  }
  return text;
}

// The value of attribute `name` inside a start tag's text, or "".
std::string Attribute(std::string_view tag, std::string_view name) {
  const std::string lower = LowerAscii(tag);
  // The blank in front keeps "id" from being found inside "data-id=". The tag was lower-cased, so
  // the name must be given in lower case.
  const std::string key = " " + std::string(name) + "=";
  const size_t at = lower.find(key);
  if (at == std::string::npos) return "";
  size_t start = at + key.size();
  if (start >= tag.size()) return "";
  const char quote = tag[start];
  if (quote == '"' || quote == '\'') {
    const size_t end = tag.find(quote, start + 1);
    // A value whose closing quote is missing counts as empty.
    return end == std::string_view::npos ? "" : std::string(tag.substr(start + 1, end - start - 1));
  }
  const size_t end = tag.find_first_of(" >", start);
  return std::string(tag.substr(start, end == std::string_view::npos ? tag.npos : end - start));
}

}  // namespace

std::vector<THelpTopic> HelpTopics(std::string_view html) {
  std::vector<THelpTopic> topics;
  const std::string lower = LowerAscii(html);
  for (size_t at = 0; (at = lower.find("<h2", at)) != std::string::npos;) {
    const size_t tagEnd = lower.find('>', at);
    if (tagEnd == std::string::npos) break;
    // "<h2" must be the whole tag name, not the start of another one.
    const char next = lower[at + 3];
    if (next != '>' && next != ' ') {
      at = tagEnd;
      continue;
    }
    const size_t close = lower.find("</h2", tagEnd);
    if (close == std::string::npos) break;
    THelpTopic topic;
    topic.anchor = Attribute(html.substr(at, tagEnd - at), "id");
    topic.title = PlainText(html.substr(tagEnd + 1, close - tagEnd - 1));
    topics.push_back(std::move(topic));
    // Going on from the closing tag is enough, since "</h2" does not itself contain "<h2".
    at = close;
  }
  return topics;
}

std::vector<THelpTopic> MatchingTopics(const std::vector<THelpTopic>& topics,
                                       std::string_view text) {
  const std::string wanted = LowerAscii(text);
  std::vector<THelpTopic> found;
  for (const THelpTopic& topic : topics)
    if (LowerAscii(topic.title).find(wanted) != std::string::npos) found.push_back(topic);
  return found;
}

}  // namespace orv
