// Keeps a board up to date while it is open: every few seconds it asks for the page again (a 304
// when nothing changed, through the caches that hold it) and swaps in the new rows. The page reads
// the same without it.
(function () {
  "use strict";
  var seconds = Number(document.body.getAttribute("data-refresh"));
  if (!(seconds > 0) || !window.fetch || !window.DOMParser) return;
  var busy = false;

  function swap(html) {
    var fresh = new DOMParser().parseFromString(html, "text/html").getElementById("board");
    var shown = document.getElementById("board");
    if (!fresh || !shown || fresh.innerHTML === shown.innerHTML) return;
    shown.replaceWith(document.adoptNode(fresh));
  }

  function refresh() {
    if (busy || document.hidden) return;
    busy = true;
    fetch(location.href, { cache: "no-cache", credentials: "omit", headers: { Accept: "text/html" } })
      .then(function (answer) { return answer.ok ? answer.text() : null; })
      .then(function (html) { if (html) swap(html); })
      .catch(function () { /* the next round tries again */ })
      .then(function () { busy = false; });
  }

  setInterval(refresh, seconds * 1000);
  document.addEventListener("visibilitychange", refresh);
})();
