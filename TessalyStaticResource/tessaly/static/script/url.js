// The addresses the program hands to its pages.
var DeskUrl = {
    register: function () {
        return (window.VeloranInit && VeloranInit.server_address_user ? VeloranInit.server_address_user : '') + '/register';
    },
    help: function () {
        return (window.VeloranInit && VeloranInit.server_address_quorvex ? VeloranInit.server_address_quorvex : '') + '/help';
    }
};
