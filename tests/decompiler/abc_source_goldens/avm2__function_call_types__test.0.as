//script count: 2
//Script 0:

function script0$init()
{
    Test = new Test();
    testfunc = function (param1:int, param2:Boolean, param3:String)
    {
        trace(param1);
        trace(param2);
        trace(param3);
        return;
    } // end function
    ;
    var _loc_1:* = testfunc(5, true, "yes");
    return _loc_1;
} // end function

public class Test extends Object
{

    public function Test()
    {
        super();
        return;
    } // end function

}
private const testfunc:Function;

//Script 1:

function script1$init()
{
    this.MainTimeline = new test_fla::MainTimeline();
    return;
} // end function

dynamic public class MainTimeline extends MovieClip
{

    public function MainTimeline()
    {
        super();
        addFrameScript(0, this.frame1);
        return;
    } // end function

    function frame1()
    {
        new Test();
        return;
    } // end function

}


