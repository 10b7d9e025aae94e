//script count: 1
//Script 0:

function script0$init()
{
    this.Test = new Test();
    regexp = /abc/xsmig;
    trace("// trace(regexp)");
    trace(regexp);
    trace("// regexp.toString()");
    trace(regexp.toString());
    trace("// RegExp.prototype.toString.call(regexp)");
    trace(RegExp.prototype.toString.call(regexp));
    trace("// Object.prototype.toString.call(regexp)");
    trace(Object.prototype.toString.call(regexp));
    var _loc_1:* = trace("// RegExp.prototype.toString.call({})");
    try
    {
        _loc_1 = RegExp.prototype.toString.call({});
    }// end try
    catch (e)
    {
        trace(e);
    }// end catch
    return _loc_1;
} // end function

public class Test extends Sprite
{

    public function Test()
    {
        super();
        return;
    } // end function

}
private var regexp:Object;


