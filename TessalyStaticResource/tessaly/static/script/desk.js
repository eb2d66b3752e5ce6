// The desk: each tile asks the program to open one of its functions.
(function () {
    function ready(fn) {
        if (document.readyState !== 'loading') { fn(); } else { document.addEventListener('DOMContentLoaded', fn); }
    }
    ready(function () {
        document.getElementById('register').href = DeskUrl.register();
        document.getElementById('help').href = DeskUrl.help();
        var tiles = document.querySelectorAll('.tile');
        for (var i = 0; i < tiles.length; ++i) {
            tiles[i].addEventListener('click', function (e) {
                e.preventDefault();
                Desk.callBridge(this.getAttribute('data-bridge'));
            });
        }
    });
})();
