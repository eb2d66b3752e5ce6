// Calls a method of the program's bridge object once it is connected; a
// method the program does not offer is skipped with a note in the console.
var Desk = window.Desk || {};
Desk.callBridge = function (name, args) {
    var run = function () {
        var bridge = window.Veloran;
        if (bridge && typeof bridge[name] === 'function') {
            bridge[name].apply(bridge, args || []);
        } else {
            console.info('bridge method not offered: ' + name);
        }
    };
    if (window.VeloranInit && typeof VeloranInit.bindReady === 'function') {
        VeloranInit.bindReady(run);
    } else {
        run();
    }
};
window.Desk = Desk;
